-- What the application relies on the database to do by itself: the profile of
-- a new account, the delivery upsert on its unique key, unlinking the families
-- of a deleted contractor, removing an account with all its data, and JSON
-- that comes back as it was written.
begin;
\ir support/two_agents.sql
select * from no_plan();

-- The profile row is created when the auth server (its own role) adds the account.
select results_eq(
  format('select id, has_seen_setup_dialog from public.profiles where id in (%L, %L) order by id = %L desc',
         :'agent_a', :'agent_b', :'agent_a'),
  format('values (%L::uuid, false), (%L::uuid, false)', :'agent_a', :'agent_b'),
  'each new account has its profile, setup dialog not yet seen');

select tests.as_agent(:'agent_a');
select results_eq(
  format($$ update public.profiles set full_name = 'علي', has_seen_setup_dialog = true
            where id = %L returning full_name, has_seen_setup_dialog $$, :'agent_a'),
  $$ values ('علي', true) $$,
  'the agent updates his own profile');

-- Upsert on (subscriber_id, ration_id): the row is merged, its id and creation
-- time stay, the sent columns replace the old ones.
select tests.as_owner();
update public.monthly_deliveries set created_at = '2024-05-01T10:00:00Z' where id = :'delivery_a';
select tests.as_agent(:'agent_a');
insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
  values (:'family_a', :'ration_a', '2024-06', '{"x": true, "y": true}')
  on conflict (subscriber_id, ration_id) do update
    set "yearMonth" = excluded."yearMonth", "deliveredItems" = excluded."deliveredItems";
select results_eq(
  format($$ select id, "yearMonth", "deliveredItems"::text, created_at from public.monthly_deliveries
             where subscriber_id = %L $$, :'family_a'),
  format($$ values (%L::uuid, '2024-06', '{"x": true, "y": true}', '2024-05-01T10:00:00Z'::timestamptz) $$,
         :'delivery_a'),
  'an upsert merges into the one row of the pair and keeps its id and creation time');
select throws_ok(
  format('insert into public.monthly_deliveries (subscriber_id, ration_id) values (%L, %L)', :'family_a', :'ration_a'),
  '23505', null, 'a second plain insert for the same pair is refused');

-- Deleting a contractor unlinks its families and keeps them.
delete from public.contractors where id = :'contractor_a';
select results_eq(
  format('select contractor_id, user_id, "headOfHouseholdName" from public.subscribers where id = %L', :'family_a'),
  format($$ values (null::uuid, %L::uuid, 'عائلة أ') $$, :'agent_a'),
  'the family of a deleted contractor stays, unlinked');

-- Values the backend fills in on insert.
insert into public.subscribers (user_id, "headOfHouseholdName") values (:'agent_a', 'جديد');
select results_eq(
  $$ select status, "familyMembers"::text, debt_amount, contractor_id is null,
            "createdAt" = now() from public.subscribers where "headOfHouseholdName" = 'جديد' $$,
  $$ values ('active', '[]', 0::numeric, true, true) $$,
  'a new family gets its id, status, members, debt and creation time from the backend');

-- JSON columns give back the text as written: key order and number forms.
insert into public.rations (user_id, "rationDate", "yearMonth", "itemQuantities", items_snapshot, subscribers_snapshot)
  values (:'agent_a', '2024-07-01T08:30:00.000', '2024-07',
          '{"z": 50, "a": 50.0, "m": 12.5}',
          '{"z": {"name": "سكر", "adultQuota": 1, "childQuota": 0.50, "unit": "كيلو"}, "a": {"name": "رز", "adultQuota": 2.0, "childQuota": 1, "unit": "كيلو"}}',
          '[{"id": "f", "createdAt": "2024-07-01T05:30:00.000Z", "familyMembers": ["فرد 1"]}]');
select results_eq(
  $$ select "itemQuantities"::text, items_snapshot::text, subscribers_snapshot::text, "rationDate"
       from public.rations where "yearMonth" = '2024-07' $$,
  $$ values ('{"z": 50, "a": 50.0, "m": 12.5}',
             '{"z": {"name": "سكر", "adultQuota": 1, "childQuota": 0.50, "unit": "كيلو"}, "a": {"name": "رز", "adultQuota": 2.0, "childQuota": 1, "unit": "كيلو"}}',
             '[{"id": "f", "createdAt": "2024-07-01T05:30:00.000Z", "familyMembers": ["فرد 1"]}]',
             '2024-07-01 08:30:00'::timestamp) $$,
  'JSON columns keep key order and number text');
select results_eq(
  $$ select "adultQuota"::text, "childQuota"::text from public.items where name = 'طحين' $$,
  $$ values ('9', '4.5') $$,
  'quotas keep their integer or decimal form');

-- Deleting a ration takes its delivery rows with it.
select results_eq(
  format('delete from public.rations where id = %L returning id', :'ration_a'),
  format('select %L::uuid', :'ration_a'),
  'the agent deletes his ration');
select tests.as_owner();
select is_empty(format('select 1 from public.monthly_deliveries where ration_id = %L', :'ration_a'),
  'no delivery row is left for a deleted ration');

-- Deleting an account (what the delete-user function asks the auth server to
-- do) removes every row of that agent and nothing of the other.
select tests.as_auth_server();
delete from auth.users where id = :'agent_a';
select tests.as_owner();
select results_eq(
  format($$ select (select count(*) from public.subscribers where user_id = %1$L)
                 + (select count(*) from public.items where user_id = %1$L)
                 + (select count(*) from public.rations where user_id = %1$L)
                 + (select count(*) from public.contractors where user_id = %1$L)
                 + (select count(*) from public.profiles where id = %1$L)
                 + (select count(*) from public.monthly_deliveries d
                      join public.subscribers s on s.id = d.subscriber_id where s.user_id = %1$L) $$,
         :'agent_a'),
  $$ values (0::bigint) $$,
  'nothing of the deleted agent is left');
select results_eq(
  format($$ select (select count(*) from public.subscribers where user_id = %1$L),
                   (select count(*) from public.items where user_id = %1$L),
                   (select count(*) from public.rations where user_id = %1$L),
                   (select count(*) from public.contractors where user_id = %1$L),
                   (select count(*) from public.profiles where id = %1$L),
                   (select count(*) from public.monthly_deliveries where id = %2$L) $$,
         :'agent_b', :'delivery_b'),
  $$ values (2::bigint, 1::bigint, 1::bigint, 1::bigint, 1::bigint, 1::bigint) $$,
  'the other agent keeps all of his rows');

select * from finish(true);
rollback;
