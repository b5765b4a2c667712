-- Two agents cannot see or change each other's rows under any table; an
-- insert or an update cannot hand a row to another agent; the anon key alone
-- reaches nothing; notifications are read by every agent and written only by
-- the service role.
begin;
\ir support/two_agents.sql
select * from no_plan();

-- Agent A aims at agent B's rows.
select tests.as_agent(:'agent_a');

-- Reads, updates and deletes of another agent's rows find nothing.
select is_empty(format(statement, target), what)
  from (values
    ('select id from public.subscribers where id = %L', :'family_b', 'read a family'),
    ('select id from public.items where id = %L', :'item_b', 'read a material'),
    ('select id from public.rations where id = %L', :'ration_b', 'read a ration'),
    ('select id from public.contractors where id = %L', :'contractor_b', 'read a contractor'),
    ('select id from public.monthly_deliveries where id = %L', :'delivery_b', 'read a delivery'),
    ('select id from public.profiles where id = %L', :'agent_b', 'read a profile'),
    ('update public.subscribers set notes = ''x'' where id = %L returning id', :'family_b', 'update a family'),
    ('update public.items set name = ''x'' where id = %L returning id', :'item_b', 'update a material'),
    ('update public.rations set "itemQuantities" = ''{}'' where id = %L returning id', :'ration_b', 'update a ration'),
    ('update public.contractors set name = ''x'' where id = %L returning id', :'contractor_b', 'update a contractor'),
    ('update public.monthly_deliveries set "deliveredItems" = ''{}'' where id = %L returning id', :'delivery_b', 'update a delivery'),
    ('update public.profiles set full_name = ''x'' where id = %L returning id', :'agent_b', 'update a profile'),
    ('delete from public.subscribers where id = %L returning id', :'family_b', 'delete a family'),
    ('delete from public.items where id = %L returning id', :'item_b', 'delete a material'),
    ('delete from public.rations where id = %L returning id', :'ration_b', 'delete a ration'),
    ('delete from public.contractors where id = %L returning id', :'contractor_b', 'delete a contractor'),
    ('delete from public.monthly_deliveries where id = %L returning id', :'delivery_b', 'delete a delivery'),
    ('delete from public.monthly_deliveries where ration_id = %L returning id', :'ration_b', 'delete the deliveries of a ration')
  ) as cases(statement, target, what);

-- Writes that would create or move a row into another agent's hands are refused.
select throws_ok(statement, '42501', null, what)
  from (values
    (format('insert into public.subscribers (user_id, "headOfHouseholdName") values (%L, ''x'')', :'agent_b'), 'add a family for another agent'),
    (format('insert into public.items (user_id, name) values (%L, ''x'')', :'agent_b'), 'add a material for another agent'),
    (format('insert into public.rations (user_id, "rationDate", "yearMonth") values (%L, now(), ''2024-05'')', :'agent_b'), 'add a ration for another agent'),
    (format('insert into public.contractors (user_id, name) values (%L, ''x'')', :'agent_b'), 'add a contractor for another agent'),
    (format('insert into public.profiles (id) values (%L)', :'agent_b'), 'add a profile for another agent'),
    (format('update public.subscribers set user_id = %L where id = %L', :'agent_b', :'family_a'), 'move a family to another agent'),
    (format('update public.items set user_id = %L where id = %L', :'agent_b', :'item_a'), 'move a material to another agent'),
    (format('update public.rations set user_id = %L where id = %L', :'agent_b', :'ration_a'), 'move a ration to another agent'),
    (format('update public.contractors set user_id = %L where id = %L', :'agent_b', :'contractor_a'), 'move a contractor to another agent'),
    (format('update public.profiles set id = %L where id = %L', :'agent_b', :'agent_a'), 'take another agent''s profile id'),
    (format('insert into public.monthly_deliveries (subscriber_id, ration_id) values (%L, %L)', :'family_a', :'ration_b'), 'deliver another agent''s ration'),
    (format('insert into public.monthly_deliveries (subscriber_id, ration_id) values (%L, %L)', :'family_b', :'ration_a'), 'deliver to another agent''s family'),
    (format('insert into public.monthly_deliveries (subscriber_id, ration_id, "deliveredItems") values (%L, %L, ''{}'')
             on conflict (subscriber_id, ration_id) do update set "deliveredItems" = excluded."deliveredItems"',
            :'family_b', :'ration_b'), 'upsert over another agent''s delivery'),
    (format('update public.monthly_deliveries set ration_id = %L where id = %L', :'ration_b', :'delivery_a'), 'move a delivery to another agent''s ration'),
    (format('update public.monthly_deliveries set subscriber_id = %L where id = %L', :'family_b', :'delivery_a'), 'move a delivery to another agent''s family'),
    ('insert into public.notifications (title) values (''x'')', 'agents cannot post notifications'),
    ('update public.notifications set title = ''x''', 'agents cannot change notifications'),
    (format('delete from public.profiles where id = %L', :'agent_a'), 'a profile goes only with its account')
  ) as cases(statement, what);

-- A family can only be linked to a contractor of the same agent.
select throws_ok(
  format('update public.subscribers set contractor_id = %L where id = %L', :'contractor_b', :'family_a'),
  '23503', null, 'link a family to another agent''s contractor');

-- What agent A does see is exactly his own.
select results_eq(
  $$ select (select count(*) from public.subscribers), (select count(*) from public.items),
            (select count(*) from public.rations), (select count(*) from public.contractors),
            (select count(*) from public.monthly_deliveries), (select count(*) from public.profiles) $$,
  $$ values (2::bigint, 1::bigint, 1::bigint, 1::bigint, 1::bigint, 1::bigint) $$,
  'an agent sees all of his rows and nothing else');
select results_eq(
  format('select id from public.monthly_deliveries where id = %L', :'delivery_a'),
  format('select %L::uuid', :'delivery_a'),
  'an agent reads his own delivery');

-- The anon key alone reads nothing.
select tests.as_anon();
select throws_ok(format('select * from public.%I', tab), '42501', null, 'anon cannot read ' || tab)
  from unnest(array['subscribers', 'items', 'rations', 'monthly_deliveries',
                    'contractors', 'profiles', 'notifications']) as tab;
select throws_ok(
  format('insert into public.items (user_id, name) values (%L, ''x'')', :'agent_a'),
  '42501', null, 'anon cannot write');
select throws_ok(format('select public.close_ration(%L)', :'ration_a'), '42501', null,
  'anon cannot close a ration');
select throws_ok(format('select public.reopen_ration(%L, ''x'')', :'ration_a'), '42501', null,
  'anon cannot reopen a ration');

-- Notifications: written by the service role, read by every signed-in agent.
select tests.as_service();
select lives_ok($$ insert into public.notifications (title, message) values ('إعلان', 'نص') $$,
  'the service role posts a notification');
select tests.as_agent(:'agent_a');
select results_eq($$ select title from public.notifications $$, $$ values ('إعلان') $$,
  'agent A reads the notification');
select tests.as_agent(:'agent_b');
select results_eq($$ select title from public.notifications $$, $$ values ('إعلان') $$,
  'agent B reads the notification');

-- Nothing of agent B changed.
select tests.as_owner();
select results_eq(
  format($$ select (select count(*) from public.subscribers where user_id = %1$L),
                   (select count(*) from public.subscribers where user_id = %1$L and notes is null
                      and contractor_id = %2$L),
                   (select name from public.items where user_id = %1$L),
                   (select name from public.contractors where user_id = %1$L),
                   (select "itemQuantities"::text from public.rations where user_id = %1$L),
                   (select count(*) from public.monthly_deliveries where id = %3$L
                      and "deliveredItems"::text <> '{}'),
                   (select full_name from public.profiles where id = %1$L) $$,
         :'agent_b', :'contractor_b', :'delivery_b'),
  format($$ values (2::bigint, 1::bigint, 'رز', 'متعهد ب', %L, 1::bigint, null::text) $$,
         json_build_object(:'item_b', 30)::text),
  'agent B''s rows are as he left them');

select * from finish(true);
rollback;
