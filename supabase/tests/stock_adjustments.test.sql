-- A ration's stock adjustments: an agent adjusts his own rations only, sees
-- only his own, a reason keeps its direction (but "أخرى" goes either way),
-- the writer is the account signed in, every change is in the change record,
-- and the adjustments go with their ration. Also the rations' arrival notes.
begin;
\ir support/two_agents.sql
select * from no_plan();

select tests.as_agent(:'agent_a');
select lives_ok(
  format($$ insert into public.stock_adjustments (ration_id, item_id, quantity, direction, reason, note, adjusted_on)
            values (%L, %L, 2.5, 'loss', 'تالف', 'كيس ممزق', '2024-05-03') $$, :'ration_a', :'item_a'),
  'an agent adjusts his own ration');
select lives_ok(
  format($$ insert into public.stock_adjustments (ration_id, item_id, quantity, direction, reason)
            values (%L, %L, 1, 'found', 'أخرى') $$, :'ration_a', :'item_a'),
  '"أخرى" goes the way the agent says');
select results_eq($$ select count(*)::int from public.stock_adjustments where created_by = auth.uid() $$,
  $$ values (2) $$, 'the writer is the account signed in');
select throws_ok(
  format($$ insert into public.stock_adjustments (ration_id, item_id, quantity, direction, reason)
            values (%L, %L, 1, 'loss', 'تالف') $$, :'ration_b', :'item_a'),
  '42501', null, 'another agent''s ration is refused');
select throws_ok(
  format($$ insert into public.stock_adjustments (ration_id, item_id, quantity, direction, reason, created_by)
            values (%L, %L, 1, 'loss', 'تالف', %L) $$, :'ration_a', :'item_a', :'agent_b'),
  '42501', null, 'a writer other than the account signed in is refused');
select throws_ok(
  format($$ insert into public.stock_adjustments (ration_id, item_id, quantity, direction, reason)
            values (%L, %L, 1, 'loss', 'فائض') $$, :'ration_a', :'item_a'),
  '23514', null, 'a surplus is never a loss');
select throws_ok(
  format($$ insert into public.stock_adjustments (ration_id, item_id, quantity, direction, reason)
            values (%L, %L, 1, 'found', 'مفقود') $$, :'ration_a', :'item_a'),
  '23514', null, 'a loss reason never adds');
select throws_ok(
  format($$ insert into public.stock_adjustments (ration_id, item_id, quantity, direction, reason)
            values (%L, %L, 0, 'loss', 'تالف') $$, :'ration_a', :'item_a'),
  '23514', null, 'a quantity of zero is refused');
select throws_ok(
  format($$ insert into public.stock_adjustments (ration_id, item_id, quantity, direction, reason)
            values (%L, %L, 1, 'loss', 'سرقة') $$, :'ration_a', :'item_a'),
  '23514', null, 'a reason off the list is refused');
select results_eq(
  $$ select action from public.change_log where table_name = 'stock_adjustments' order by seq $$,
  $$ values ('insert'), ('insert') $$, 'each adjustment written is in the change record');
update public.stock_adjustments set quantity = 3 where reason = 'تالف';
select results_eq(
  $$ select fields_before ->> 'quantity', fields_after ->> 'quantity' from public.change_log
      where table_name = 'stock_adjustments' and action = 'update' $$,
  $$ values ('2.5', '3') $$, 'a change of an adjustment is recorded with before and after');

select tests.as_agent(:'agent_b');
select is_empty($$ select id from public.stock_adjustments $$, 'another agent sees none of them');
update public.stock_adjustments set quantity = 99;
delete from public.stock_adjustments;

select tests.as_agent(:'agent_a');
select results_eq($$ select quantity::float8 from public.stock_adjustments order by created_at, quantity $$,
  $$ values (1::float8), (3::float8) $$, 'another agent neither changes nor removes them');

update public.rations set arrival_notes = json_build_object(:'item_a', 'كيسان ممزقان') where id = :'ration_a';
select results_eq(format($$ select arrival_notes ->> %L from public.rations where id = %L $$, :'item_a', :'ration_a'),
  $$ values ('كيسان ممزقان') $$, 'a ration keeps its arrival notes');

delete from public.rations where id = :'ration_a';
select is_empty($$ select id from public.stock_adjustments $$, 'the adjustments go with their ration');

select * from finish(true);
rollback;
