-- The notices kept with the families: an agent keeps notices of his own
-- families about his own rations only, never changes one, sees only his own,
-- and a family's notices go with it.
begin;
\ir support/two_agents.sql
select * from no_plan();

select tests.as_agent(:'agent_a');
select lives_ok(
  format($$ insert into public.family_notices (subscriber_id, ration_id, kind, channel, message)
            values (%L, %L, 'ration_arrived', 'whatsapp', 'وصلت الحصة') $$, :'family_a', :'ration_a'),
  'an agent keeps a notice to his family');
select throws_ok(
  format($$ insert into public.family_notices (subscriber_id, kind, channel, message)
            values (%L, 'debt_reminder', 'sms', 'x') $$, :'family_b'),
  '23503', null, 'a notice to another agent''s family is refused');
select throws_ok(
  format($$ insert into public.family_notices (subscriber_id, ration_id, kind, channel, message)
            values (%L, %L, 'ration_arrived', 'sms', 'x') $$, :'family_a', :'ration_b'),
  '42501', null, 'a notice about another agent''s ration is refused');
select throws_ok(
  format($$ insert into public.family_notices (subscriber_id, kind, channel, message)
            values (%L, 'greeting', 'sms', 'x') $$, :'family_a'),
  '23514', null, 'a notice of an unknown kind is refused');
select throws_ok($$ update public.family_notices set message = 'x' $$, '42501', null,
  'a notice sent is never changed');

select tests.as_agent(:'agent_b');
select is_empty($$ select id from public.family_notices $$, 'another agent sees none of them');

select tests.as_agent(:'agent_a');
select results_eq($$ select kind, channel from public.family_notices $$,
  $$ values ('ration_arrived', 'whatsapp') $$, 'the agent reads his notice back');
delete from public.subscribers where id = :'family_a';
select is_empty($$ select id from public.family_notices $$, 'a family''s notices go with it');

select * from finish(true);
rollback;
