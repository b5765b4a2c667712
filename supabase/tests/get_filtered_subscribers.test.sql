-- get_filtered_subscribers: who may call it, what it refuses, and that its
-- rows are the caller's own, whole, and in name order. Which families count
-- as delivered is covered by the shared scenario table (scenarios.test.sql).
begin;
\ir support/two_agents.sql
select * from no_plan();

-- Refusals, with the codes and texts the REST interface passes on.
select tests.as_agent(:'agent_a');
select throws_ok(
  format('select * from public.get_filtered_subscribers(%L, %L, %L)', filter_option, user_id, ration),
  code, message, what)
  from (values
    ('delivered', :'agent_b', :'ration_a', '42501', 'current_user_id does not match the signed-in user',
     'another agent''s user id'),
    ('delivered', 'not-a-uuid', :'ration_a', '42501', 'current_user_id does not match the signed-in user',
     'a malformed user id'),
    ('delivered', null, :'ration_a', '42501', 'current_user_id does not match the signed-in user',
     'no user id'),
    ('all', :'agent_a', :'ration_a', '22023', 'filter_option must be ''delivered'' or ''not_delivered''',
     'an unknown filter'),
    (null, :'agent_a', :'ration_a', '22023', 'filter_option must be ''delivered'' or ''not_delivered''',
     'no filter')
  ) as cases(filter_option, user_id, ration, code, message, what);

select tests.as_anon();
select throws_ok(
  format('select * from public.get_filtered_subscribers(''delivered'', %L, %L)', :'agent_a', :'ration_a'),
  '42501', null, 'the anon key alone cannot call it, even with a real user id');

-- A ration that is not the caller's reveals nothing.
select tests.as_agent(:'agent_a');
select is_empty(
  format('select * from public.get_filtered_subscribers(%L, %L, %L)', filter_option, :'agent_a', ration), what)
  from (values
    ('delivered', :'ration_b', 'another agent''s ration, delivered'),
    ('not_delivered', :'ration_b', 'another agent''s ration, not delivered'),
    ('not_delivered', gen_random_uuid()::text, 'an unknown ration'),
    ('not_delivered', 'not-a-uuid', 'a malformed ration id'),
    ('not_delivered', null, 'no ration id')
  ) as cases(filter_option, ration, what);

-- The caller's own answer: whole rows of table subscribers.
select results_eq(
  format('select row_to_json(f)::text from public.get_filtered_subscribers(''delivered'', %L, %L) f',
         :'agent_a', :'ration_a'),
  format('select row_to_json(s)::text from public.subscribers s where id = %L', :'family_a'),
  'a delivered family comes back as its whole row');

-- Only the asked ration's delivery counts, and a delivery row that does not
-- hold an object counts as nothing (without failing the call).
insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", items_snapshot)
  select user_id, '2', '2024-06-01T00:00:00', '2024-06', items_snapshot from public.rations where id = :'ration_a'
  returning id as ration_a2 \gset
select is_empty(
  format('select * from public.get_filtered_subscribers(''delivered'', %L, %L)', :'agent_a', :'ration_a2'),
  'a delivery of another ration does not count');
insert into public.monthly_deliveries (subscriber_id, ration_id, "deliveredItems")
  values (:'family_a', :'ration_a2', '["x", "y"]');
select results_eq(
  format('select id from public.get_filtered_subscribers(''not_delivered'', %L, %L)', :'agent_a', :'ration_a2'),
  format('select %L::uuid', :'family_a'),
  'a delivery row holding a list is not a delivery');

-- Sorted by head-of-household name, the caller's families only.
insert into public.subscribers (user_id, "headOfHouseholdName", status)
  values (:'agent_a', 'يوسف', 'active'), (:'agent_a', 'باسل', 'suspended'), (:'agent_a', 'حسن', 'active');
select results_eq(
  format($$ select "headOfHouseholdName" from public.get_filtered_subscribers('not_delivered', %L, %L) $$,
         :'agent_a', :'ration_a'),
  $$ values ('باسل'), ('حسن'), ('يوسف') $$,
  'not delivered families in name order');

-- The same call as agent B sees only B's family.
select tests.as_agent(:'agent_b');
select results_eq(
  format($$ select id from public.get_filtered_subscribers('delivered', %L, %L) $$, :'agent_b', :'ration_b'),
  format('select %L::uuid', :'family_b'),
  'agent B gets his own delivered family');

select * from finish(true);
rollback;
