-- The debt book: add_debt_entry against the shared scenario table
-- (tests/scenarios/add_debt_entry.json, which the local backend's tests run
-- too), the entries summing to debt_amount after every path that changes it,
-- and nobody writing an entry through the tables.
begin;
\ir support/helpers.sql
\set debt_scenarios `cat :'scenarios_dir'/add_debt_entry.json`
select * from no_plan();

-- A family's entries, oldest first, as kind|amount|balance|date|note
-- ("today" for today's date).
create function tests.debt_book(family uuid) returns text[]
language sql as $$
  select coalesce(array_agg(concat_ws('|', e.kind, trim_scale(e.amount)::text, trim_scale(e.balance_after)::text,
                                      case when e.entry_date = public.debt_book_today() then 'today'
                                           else e.entry_date::text end,
                                      coalesce(e.note, ''))
                            order by e.created_at, e.ctid), '{}')
    from public.debt_entries e
   where e.subscriber_id = family
$$;

-- Whether a family's entries sum to its debt and the last balance is it.
create function tests.debt_book_whole(family uuid) returns boolean
language sql as $$
  select coalesce(sum(case when e.kind = 'payment' then -e.amount else e.amount end), 0) =
           (select coalesce(s.debt_amount, 0) from public.subscribers s where s.id = family)
     and coalesce((select e2.balance_after from public.debt_entries e2 where e2.subscriber_id = family
                    order by e2.created_at desc, e2.ctid desc limit 1),
                  (select coalesce(s.debt_amount, 0) from public.subscribers s where s.id = family)) =
           (select coalesce(s.debt_amount, 0) from public.subscribers s where s.id = family)
    from public.debt_entries e
   where e.subscriber_id = family
$$;

create function tests.run_debt_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  owner uuid;
  family uuid;
  called uuid;
  call json;
  answer json;
  failure text;
  label text := scenario ->> 'name';
begin
  owner := case when scenario ->> 'family' = 'other' then other else agent end;
  perform tests.as_agent(owner);
  insert into public.subscribers (user_id, "headOfHouseholdName", "rationCardNumber", debt_amount)
    values (owner, 'عائلة', '1', (scenario ->> 'debt')::numeric)
    returning id into family;
  called := case when scenario ->> 'family' = 'missing' then gen_random_uuid() else family end;

  perform tests.as_agent(agent);
  for call in select * from json_array_elements(scenario -> 'calls') loop
    begin
      answer := public.add_debt_entry(called, call ->> 'kind', (call ->> 'amount')::numeric,
                                      (call ->> 'date')::date, call ->> 'note');
    exception when others then
      failure := sqlstate;
    end;
  end loop;
  return next is(failure, scenario ->> 'error', label || ': refusal');
  if failure is null then
    return next is((answer ->> 'balance_after')::numeric, (scenario ->> 'balance')::numeric, label || ': answer');
  end if;

  perform tests.as_agent(owner);
  return next is((select s.debt_amount from public.subscribers s where s.id = family),
                 (scenario ->> 'balance')::numeric, label || ': debt');
  return next is(tests.debt_book(family),
                 array(select json_array_elements_text(scenario -> 'entries')), label || ': entries');
  return next ok(tests.debt_book_whole(family), label || ': the book sums to the debt');
end;
$$;

select tests.run_debt_scenario(scenario) from json_array_elements(:'debt_scenarios'::json) as scenario;
reset role;

-- Every path that changes a debt leaves the book whole.
select tests.create_agent('a@example.test') as agent \gset
select tests.as_agent(:'agent');
insert into public.subscribers (user_id, "headOfHouseholdName", debt_amount)
  values (:'agent', 'أ', 2500) returning id as family \gset
select is(tests.debt_book(:'family'), array['opening|2500|2500|today|'], 'a family added with a debt opens its book');
insert into public.subscribers (user_id, "headOfHouseholdName", debt_amount)
  values (:'agent', 'ب', 0) returning id as owed_nothing \gset
update public.subscribers set debt_amount = 750 where id = :'owed_nothing';
select is(tests.debt_book(:'owed_nothing'), array['charge|750|750|today|'],
  'a family added owing nothing: its first debt is a charge, not a balance from before');

update public.subscribers set debt_amount = 4000, debt_notes = 'طحين' where id = :'family';
select is(tests.debt_book(:'family'), array['opening|2500|2500|today|', 'charge|1500|4000|today|'],
  'the debt card''s larger debt is a charge of the difference');
update public.subscribers set debt_amount = 1250.75 where id = :'family';
select is((tests.debt_book(:'family'))[3], 'payment|2749.25|1250.75|today|',
  'a smaller one is a payment of the difference');
update public.subscribers set debt_amount = 1250.75, debt_notes = 'كما هو', phone = '0770' where id = :'family';
select is(array_length(tests.debt_book(:'family'), 1), 3, 'the same debt saved again adds nothing');
select public.import_families('[]', json_build_array(json_build_object('id', :'family', 'debt_amount', 700)));
select is((tests.debt_book(:'family'))[4], 'payment|550.75|700|today|', 'an import''s new debt is its difference');
select ok(tests.debt_book_whole(:'family'), 'the book sums to the debt');

select public.import_families(json_build_array(json_build_object('headOfHouseholdName', 'مستورد',
                                                                 'rationCardNumber', '77', 'debt_amount', 12000)), '[]');
select is(tests.debt_book((select id from public.subscribers where "rationCardNumber" = '77')),
  array['opening|12000|12000|today|'], 'a family imported with a debt opens its book');
insert into public.subscribers (user_id, "headOfHouseholdName", debt_amount)
  values (:'agent', 'ب', -400) returning id as credit \gset
select is(tests.debt_book(:'credit'), array['payment|400|-400|today|'],
  'money paid ahead opens as a payment');
insert into public.subscribers (user_id, "headOfHouseholdName") values (:'agent', 'ج') returning id as clear \gset
select is(tests.debt_book(:'clear'), '{}'::text[], 'a family without debt has an empty book');

-- Nobody writes an entry through the tables.
select throws_ok(format($$ insert into public.debt_entries (user_id, subscriber_id, kind, amount, balance_after,
                                                            entry_date)
                           values (%L, %L, 'payment', 100, 0, current_date) $$, :'agent', :'family'),
  '42501', null, 'an entry cannot be added through the table');
select throws_ok($$ update public.debt_entries set amount = 1 $$, '42501', null,
  'an entry cannot be changed');
select throws_ok($$ delete from public.debt_entries $$, '42501', null, 'an entry cannot be removed');
reset role;
select throws_ok(format($$ update public.debt_entries set amount = 1 where subscriber_id = %L $$, :'family'),
  '42501', null, 'not even by the tables'' owner');

-- Who wrote an entry, in the change record beside the family's change; the
-- other agent sees none of it; the book goes with its family.
select tests.as_agent(:'agent');
select set_config('request.headers', '{"x-sunbulon-installation":"3A7D9C10-2B4E-4F6A-8C1D-5E9F0A2B3C4D"}', true);
select public.add_debt_entry(:'family', 'payment', 100, null, 'نقداً');
select results_eq(format($$ select actor_id::text, installation_id from public.debt_entries
                             where subscriber_id = %L and note = 'نقداً' $$, :'family'),
  format($$ values (%L, '3a7d9c10-2b4e-4f6a-8c1d-5e9f0a2b3c4d') $$, :'agent'),
  'an entry names the account and the computer that wrote it');
select ok((select count(*) from public.change_log where table_name = 'debt_entries') >= 5,
  'the entries are in the change record');
select is((public.check_change_log() ->> 'ok')::boolean, true, 'and the record''s chain stays whole');
select tests.create_agent('b@example.test') as stranger \gset
select tests.as_agent(:'stranger');
select is_empty($$ select id from public.debt_entries $$, 'another agent sees no entry');
select tests.as_agent(:'agent');
delete from public.subscribers where id = :'family';
select is_empty(format($$ select id from public.debt_entries where subscriber_id = %L $$, :'family'),
  'a family''s book goes with it');

-- An account deleted takes its families' books with it.
reset role;
select tests.as_auth_server();
delete from auth.users where id = :'agent';
reset role;
select is((select count(*) from public.debt_entries where user_id = :'agent'), 0::bigint,
  'an account deleted takes its debt books with it');

select * from finish(true);
rollback;
