-- The migrations have been applied from an empty database by the runner; check
-- what the application and the other tests rely on.
begin;
select * from no_plan();

select tables_are('public',
  array['subscribers', 'items', 'rations', 'monthly_deliveries', 'contractors', 'profiles', 'notifications',
        'family_notices', 'change_log', 'stock_adjustments', 'family_collectors', 'handovers',
        'debt_entries']);

select is(
  (select array_agg(c.relname::text order by c.relname) from pg_class c
    where c.relnamespace = 'public'::regnamespace and c.relkind = 'r' and not c.relrowsecurity),
  null, 'row-level security is on for every table');

-- JSON columns keep their text as written; the change record's fields are
-- compared and written canonically, key order aside.
select is(
  (select array_agg(table_name || '.' || column_name || ' ' || data_type order by table_name, column_name)
     from information_schema.columns
    where table_schema = 'public' and data_type in ('json', 'jsonb')),
  array['change_log.fields_after jsonb', 'change_log.fields_before jsonb', 'handovers.items json',
        'monthly_deliveries.deliveredItems json', 'rations.arrival_notes json', 'rations.itemQuantities json',
        'rations.items_snapshot json', 'rations.subscribers_snapshot json',
        'subscribers.familyMembers json'],
  'JSON columns are json');

select is(
  (select array_agg(tablename::text order by tablename) from pg_publication_tables
    where pubname = 'supabase_realtime'),
  array['contractors', 'items', 'monthly_deliveries', 'rations', 'subscribers'],
  'change feeds for families, materials, contractors, rations and delivery records');

-- The anon key alone has no right on any table, nor on the procedure.
select is(
  (select count(*)::int from information_schema.role_table_grants
    where grantee = 'anon' and table_schema = 'public'),
  0, 'anon holds no table privilege');
select ok(not has_function_privilege('anon', 'public.get_filtered_subscribers(text, text, text)', 'execute'),
  'anon cannot call get_filtered_subscribers');
select ok(not has_function_privilege('anon', 'public.get_ration_subscriber_entry(text, text)', 'execute'),
  'anon cannot call get_ration_subscriber_entry');
select ok(has_function_privilege('authenticated', 'public.get_ration_subscriber_entry(text, text)', 'execute'),
  'agents can call get_ration_subscriber_entry');
select ok(not has_function_privilege('authenticated', 'public.handle_new_user()', 'execute'),
  'agents cannot call the sign-up trigger function');
select ok(not has_table_privilege('authenticated', 'public.notifications', 'insert, update, delete'),
  'agents cannot write notifications');

select col_is_unique('public', 'monthly_deliveries', array['subscriber_id', 'ration_id'],
  'one delivery row per family and ration');
select col_default_is('public', 'subscribers', 'status', 'active'::text, 'families start active');

select has_function('public', 'get_filtered_subscribers', array['text', 'text', 'text']);
select function_returns('public', 'get_ration_subscriber_entry', array['text', 'text'], 'json',
  'get_ration_subscriber_entry answers json, which keeps the stored text');
select trigger_is('auth', 'users', 'on_auth_user_created', 'public', 'handle_new_user');

select * from finish(true);
rollback;
