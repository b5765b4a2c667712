-- A family's collectors and its hand-overs: an agent keeps collectors of his
-- own families only and sees only his own; a family's collectors and
-- hand-overs go with it; hand-overs are written by the procedures alone, keep
-- the computer they came from and the name of that moment.
begin;
\ir support/two_agents.sql
select * from no_plan();

select tests.as_agent(:'agent_a');
insert into public.family_collectors (subscriber_id, name, relation, valid_until)
  values (:'family_a', 'حسين', 'ابن', '2027-12-31') returning id as collector_a \gset
select throws_ok(
  format($$ insert into public.family_collectors (subscriber_id, name) values (%L, 'x') $$, :'family_b'),
  '23503', null, 'a collector of another agent''s family is refused');
select throws_ok(
  format($$ insert into public.family_collectors (subscriber_id, name) values (%L, '  ') $$, :'family_a'),
  '23514', null, 'a collector needs a name');
select results_eq(
  $$ select entry.table_name, entry.action from public.change_log entry order by entry.seq desc limit 1 $$,
  $$ values ('family_collectors', 'insert') $$, 'a collector added is in the change record');

select set_config('request.headers', '{"x-sunbulon-installation":"6F1C2A4E-8D3B-4C5A-9E7F-0A1B2C3D4E5F"}', true);
select is(public.merge_delivered_items(json_build_array(json_build_object(
  'subscriber_id', :'family_a', 'ration_id', :'ration_a', 'deliveredItems', json_build_object('rice', true),
  'collected_by', json_build_object('kind', 'collector', 'collector_id', :'collector_a')))), 1,
  'a merge by a collector');
select results_eq(
  $$ select collected_kind, collected_name, via, installation_id from public.handovers $$,
  $$ values ('collector', 'حسين', 'counter', '6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f') $$,
  'its hand-over keeps who collected and the computer');
select throws_ok(
  format($$ insert into public.handovers (user_id, subscriber_id, ration_id, action, via)
            values (%L, %L, %L, 'handed', 'counter') $$, :'agent_a', :'family_a', :'ration_a'),
  '42501', null, 'nobody adds a hand-over through the tables');
select throws_ok($$ update public.handovers set collected_name = 'x' $$, '42501', null,
  'nobody changes a hand-over');
select throws_ok($$ delete from public.handovers $$, '42501', null, 'nobody removes a hand-over');

delete from public.family_collectors where id = :'collector_a';
select results_eq($$ select collector_id, collected_name from public.handovers $$,
  $$ values (null::uuid, 'حسين') $$, 'a collector removed leaves the name of that moment');

select tests.as_agent(:'agent_b');
select is_empty($$ select id from public.handovers $$, 'another agent sees no hand-over of his');
select is_empty($$ select id from public.family_collectors $$, 'nor his collectors');

select tests.as_agent(:'agent_a');
insert into public.family_collectors (subscriber_id, name) values (:'family_a', 'زينب');
delete from public.subscribers where id = :'family_a';
select is_empty($$ select id from public.family_collectors $$, 'a family''s collectors go with it');
select is_empty($$ select id from public.handovers $$, 'and its hand-overs');

select * from finish(true);
rollback;
