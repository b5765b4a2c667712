-- The change record: every change to an agent's rows writes exactly one entry
-- with the fields before and after, a refused write writes none, nobody (the
-- agent, the service role, the tables' owner) changes or removes an entry,
-- check_change_log names the first entry edited in the database, and the
-- hash is the one the built-in backend computes for the same entry.
begin;
\ir support/helpers.sql
select * from no_plan();

-- The canonical form and the hash, pinned with the same entry and figures as
-- the built-in backend's test (tests/server/tst_server_changes.cpp).
select is(public.change_log_canonical(
            '{"b":0,"b":1,"aa":2,"a":{"y":"\u0001\"\\/x\n","x":[2.50,1e2,-0.0,0.000123,1E-7,-12.5e1,1.0e-2]},"ع":"رز","é":true,"A":null,"z":{}}'),
          '{"A": null, "a": {"x": [2.50, 100, 0.0, 0.000123, 0.0000001, -125, 0.010], "y": "\u0001\"\\/x\n"}, "b": 1, "z": {}, "aa": 2, "é": true, "ع": "رز"}',
          'canonical JSON: shorter keys first then by bytes, numbers as numeric prints them, escapes as JSON needs');
select is(public.change_log_hash(
            repeat('0', 64), 'update', '11111111-1111-4111-8111-111111111111', '{"status":"inactive"}',
            '2027-01-02T03:04:05.006Z',
            '{"b":0,"b":1,"aa":2,"a":{"y":"\u0001\"\\/x\n","x":[2.50,1e2,-0.0,0.000123,1E-7,-12.5e1,1.0e-2]},"ع":"رز","é":true,"A":null,"z":{}}',
            '6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f', '22222222-2222-4222-8222-222222222222', 7, 'subscribers',
            '11111111-1111-4111-8111-111111111111'),
          'b7e28e4c6e3c2cb82cee3dd92c7bfb1840b190f4e0585ccd7a4212c64f800f6c',
          'the hash of a known entry is the built-in backend''s');

select tests.create_agent('agent@example.test') as agent \gset
select tests.create_agent('other@example.test') as other \gset

-- The agent's entries after number n: for an update its fields before and
-- after, for an insert or a delete only that it names the row.
create function tests.entries_after(n bigint)
returns table (table_name text, action text, row_id text, fields_before jsonb, fields_after jsonb)
language sql as $$
  select c.table_name, c.action, c.row_id,
         case when c.action = 'update' then c.fields_before end,
         case when c.action = 'update' then c.fields_after end
    from public.change_log c
   where c.seq > n
   order by c.seq
$$;
create function tests.last_seq() returns bigint
language sql as $$ select coalesce(max(seq), 0) from public.change_log $$;
-- Each update of a family, as (statement, before, after).
create function tests.run_family_updates(family uuid, contractor uuid) returns setof text
language plpgsql as $$
declare
  u record;
  seq bigint;
begin
  for u in select * from (values
    (1, $s$ update public.subscribers set "headOfHouseholdName" = 'حسن علي', phone = '0770' $s$,
     '{"headOfHouseholdName":"حسن","phone":null}'::jsonb, '{"headOfHouseholdName":"حسن علي","phone":"0770"}'::jsonb),
    (2, format($s$ update public.subscribers set contractor_id = %L $s$, contractor),
     '{"contractor_id":null}'::jsonb, jsonb_build_object('contractor_id', contractor)),
    (3, $s$ update public.subscribers set status = 'suspended' $s$, '{"status":"active"}'::jsonb,
     '{"status":"suspended"}'::jsonb),
    (4, $s$ update public.subscribers set debt_amount = 2500.50, debt_notes = 'كيس طحين' $s$,
     '{"debt_amount":0,"debt_notes":null}'::jsonb, '{"debt_amount":2500.50,"debt_notes":"كيس طحين"}'::jsonb),
    (5, $s$ update public.subscribers set status = 'inactive' $s$, '{"status":"suspended"}'::jsonb,
     '{"status":"inactive"}'::jsonb)) as cases(n, statement, before, after) order by n loop
    seq := tests.last_seq();
    execute u.statement || format(' where id = %L', family);
    -- A change of the debt also writes its debt book's entry (debt_book.test.sql).
    return next results_eq(
      format('select * from tests.entries_after(%s) where table_name <> ''debt_entries'' ', seq),
      format($v$ values ('subscribers', 'update', %L, %L::jsonb, %L::jsonb) $v$, family, u.before, u.after),
      'family: ' || u.statement);
    return next is((select count(*) from tests.entries_after(seq) e where e.table_name = 'debt_entries'),
                   case when u.before ? 'debt_amount' then 1::bigint else 0::bigint end,
                   'family: the debt book''s entries of ' || u.statement);
  end loop;
end;
$$;
grant execute on all functions in schema tests to public;

select tests.as_agent(:'agent');
select set_config('request.headers', '{"x-sunbulon-installation":"6F1C2A4E-8D3B-4C5A-9E7F-0A1B2C3D4E5F"}', true);

insert into public.contractors (name) values ('أبو علي') returning id as contractor \gset
select results_eq($$ select * from tests.entries_after(0) $$,
  format($$ values ('contractors', 'insert', %L, null::jsonb, null::jsonb) $$, :'contractor'),
  'contractor added');
select results_eq(
  $$ select user_id, actor_id, installation_id, seq, fields_after ->> 'name' from public.change_log $$,
  format($$ values (%L::uuid, %L::uuid, '6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f', 1::bigint, 'أبو علي') $$,
         :'agent', :'agent'),
  'an entry names the agent, the account that made it and the installation');

select tests.last_seq() as seq \gset
update public.contractors set name = 'أبو حسن' where id = :'contractor';
select results_eq(format('select * from tests.entries_after(%s)', :seq),
  format($$ values ('contractors', 'update', %L, '{"name":"أبو علي"}'::jsonb, '{"name":"أبو حسن"}'::jsonb) $$, :'contractor'),
  'contractor renamed');

select tests.last_seq() as seq \gset
insert into public.subscribers ("headOfHouseholdName", "familyMembers") values ('حسن', '[{"type":"adult"}]')
  returning id as family \gset
select results_eq(format('select * from tests.entries_after(%s)', :seq),
  format($$ values ('subscribers', 'insert', %L, null::jsonb, null::jsonb) $$, :'family'), 'family added');

select * from tests.run_family_updates(:'family', :'contractor');

select tests.last_seq() as seq \gset
update public.subscribers set "headOfHouseholdName" = 'حسن علي' where id = :'family';
select is_empty(format('select * from tests.entries_after(%s)', :seq), 'a write of the same values writes none');

select tests.last_seq() as seq \gset
insert into public.items (name, "adultQuota", "childQuota", unit) values ('رز', 3, 1.5, 'كيلو') returning id as item \gset
update public.items set "adultQuota" = 2.0 where id = :'item';
select results_eq(format('select * from tests.entries_after(%s)', :seq),
  format($$ values ('items', 'insert', %L, null::jsonb, null::jsonb),
                   ('items', 'update', %L, '{"adultQuota":3}'::jsonb, '{"adultQuota":2.0}'::jsonb) $$, :'item', :'item'),
  'material added and changed');

select tests.last_seq() as seq \gset
insert into public.rations ("rationNumber", "rationDate", "yearMonth", "itemQuantities", subscribers_snapshot)
  values ('1', '2024-05-01T00:00:00', '2024-05', '{"rice":10}', '[{"id":"x","headOfHouseholdName":"حسن"}]')
  returning id as ration \gset
update public.rations set "itemQuantities" = '{"rice":12.5,"oil":4}' where id = :'ration';
select results_eq(format('select * from tests.entries_after(%s)', :seq),
  format($$ values ('rations', 'insert', %L, null::jsonb, null::jsonb),
                   ('rations', 'update', %L, '{"itemQuantities":{"rice":10}}'::jsonb,
                    '{"itemQuantities":{"oil":4,"rice":12.5}}'::jsonb) $$, :'ration', :'ration'),
  'ration recorded and corrected');
select ok((select not (fields_after ? 'subscribers_snapshot') and fields_after ->> 'rationNumber' = '1'
             from public.change_log where table_name = 'rations' and action = 'insert'),
  'the copy of the ration''s families stays out of the record');

select tests.last_seq() as seq \gset
select public.merge_delivered_items(json_build_array(json_build_object(
  'subscriber_id', :'family', 'ration_id', :'ration', 'yearMonth', '2024-05',
  'deliveredItems', '{"rice":{"quotaUsed":3}}'::json)));
select public.merge_delivered_items(json_build_array(json_build_object(
  'subscriber_id', :'family', 'ration_id', :'ration', 'yearMonth', '2024-05',
  'deliveredItems', '{"oil":{"quotaUsed":1}}'::json)));
select id as delivery from public.monthly_deliveries \gset
delete from public.monthly_deliveries where id = :'delivery';
select results_eq(format('select * from tests.entries_after(%s)', :seq),
  format($$ values ('monthly_deliveries', 'insert', %L, null::jsonb, null::jsonb),
                   ('monthly_deliveries', 'update', %L, '{"deliveredItems":{"rice":{"quotaUsed":3}}}'::jsonb,
                    '{"deliveredItems":{"rice":{"quotaUsed":3},"oil":{"quotaUsed":1}}}'::jsonb),
                   ('monthly_deliveries', 'delete', %L, null::jsonb, null::jsonb) $$,
         :'delivery', :'delivery', :'delivery'),
  'delivery merged, merged again, cancelled');

-- Closing and reopening are changes of the ration's row, the reason with
-- them; a write the closed ration refuses writes none.
select tests.last_seq() as seq \gset
select public.close_ration(:'ration');
select throws_ok(format($$ update public.rations set "itemQuantities" = '{"rice":1}' where id = %L $$, :'ration'),
  'P0001', 'ration is closed', 'a closed ration refuses its correction');
select public.reopen_ration(:'ration', '  نقص كيس طحين ');
select results_eq(format('select * from tests.entries_after(%s)', :seq),
  format($$ values ('rations', 'update', %L, '{"closed_at":null,"closed_by":null}'::jsonb,
                    jsonb_build_object('closed_at', to_jsonb(now()), 'closed_by', %L::uuid)),
                   ('rations', 'update', %L,
                    jsonb_build_object('closed_at', to_jsonb(now()), 'closed_by', %L::uuid, 'reopened_at', null,
                                       'reopened_by', null, 'reopen_reason', null),
                    jsonb_build_object('closed_at', null, 'closed_by', null, 'reopened_at', to_jsonb(now()),
                                       'reopened_by', %L::uuid, 'reopen_reason', 'نقص كيس طحين')) $$,
         :'ration', :'agent', :'ration', :'agent', :'agent'),
  'ration closed, then reopened with its reason');

-- A ration deleted with its delivery records is one entry.
select public.merge_delivered_items(json_build_array(json_build_object(
  'subscriber_id', :'family', 'ration_id', :'ration', 'yearMonth', '2024-05', 'deliveredItems', '{}'::json)));
select tests.last_seq() as seq \gset
delete from public.rations where id = :'ration';
select results_eq(format('select * from tests.entries_after(%s)', :seq),
  format($$ values ('rations', 'delete', %L, null::jsonb, null::jsonb) $$, :'ration'), 'ration deleted');

-- A contractor deleted, and his family unlinked.
select tests.last_seq() as seq \gset
delete from public.contractors where id = :'contractor';
select bag_eq(format('select * from tests.entries_after(%s)', :seq),
  format($$ values ('contractors', 'delete', %L, null::jsonb, null::jsonb),
                   ('subscribers', 'update', %L, '{"contractor_id":"%s"}'::jsonb, '{"contractor_id":null}'::jsonb) $$,
         :'contractor', :'family', :'contractor'),
  'contractor deleted, his family unlinked');

select tests.last_seq() as seq \gset
select public.import_families(json_build_array(json_build_object('headOfHouseholdName', 'ج')),
                              json_build_array(json_build_object('id', :'family', 'phone', '0780')));
select results_eq(format('select table_name, action, fields_after from tests.entries_after(%s)', :seq),
  $$ values ('subscribers', 'insert', null::jsonb), ('subscribers', 'update', '{"phone":"0780"}'::jsonb) $$,
  'an import: one entry per family added or changed');

-- Refused writes write nothing.
select tests.last_seq() as seq \gset
select throws_ok($$ insert into public.subscribers ("headOfHouseholdName", status) values ('د', 'gone') $$,
  '23514', null, 'a status the table refuses');
select throws_ok(format($$ insert into public.subscribers (user_id, "headOfHouseholdName") values (%L, 'د') $$, :'other'),
  '42501', null, 'a family for another agent');
select is_empty(format('select * from tests.entries_after(%s)', :seq), 'a refused write writes no entry');

-- Nobody changes the record: not the agent, not the service role, not the
-- tables' owner.
select throws_ok(statement, '42501', null, 'the agent cannot: ' || statement)
  from unnest(array[
    'update public.change_log set action = ''delete''',
    'delete from public.change_log',
    format($$ insert into public.change_log (user_id, seq, at, table_name, row_id, action, prev_hash, hash)
              values (%L, 99, now(), 'subscribers', 'x', 'insert', '', '') $$, :'agent')]) as statement;
select tests.as_service();
select throws_ok('update public.change_log set action = ''delete''', '42501', null, 'the service role cannot update');
select throws_ok('delete from public.change_log', '42501', null, 'the service role cannot delete');
select tests.as_owner();
select throws_ok('update public.change_log set action = ''delete''', '42501', null, 'the owner cannot update');
select throws_ok('delete from public.change_log', '42501', null, 'the owner cannot delete');
select throws_ok('truncate public.change_log', '42501', null, 'the owner cannot empty it');

-- The other agent sees none of it.
select tests.as_agent(:'other');
select is_empty('select * from public.change_log', 'another agent reads none of the record');

-- Whole, then an entry edited in the database and one removed.
select tests.as_agent(:'agent');
select is(public.check_change_log()::jsonb, jsonb_build_object('ok', true, 'entries', tests.last_seq()),
  'the chain is whole');
select tests.as_owner();
alter table public.change_log disable trigger change_log_insert_only;
update public.change_log set fields_after = jsonb_set(fields_after, '{name}', '"أبو عمر"')
 where user_id = :'agent' and seq = 2;
select tests.as_agent(:'agent');
select is(public.check_change_log()::jsonb - 'entries',
  jsonb_build_object('ok', false, 'id', (select id from public.change_log where seq = 2), 'seq', 2, 'reason', 'hash'),
  'an entry edited in the database is found');
select tests.as_owner();
update public.change_log set fields_after = jsonb_set(fields_after, '{name}', '"أبو حسن"')
 where user_id = :'agent' and seq = 2;
delete from public.change_log where user_id = :'agent' and seq = 3;
select tests.as_agent(:'agent');
select is(public.check_change_log()::jsonb - 'entries',
  jsonb_build_object('ok', false, 'id', (select id from public.change_log where seq = 4), 'seq', 4,
                     'reason', 'out_of_sequence'),
  'the edit undone, an entry removed is found at the next');
select tests.as_owner();
alter table public.change_log enable trigger change_log_insert_only;

-- The record goes with its account.
select tests.as_agent(:'other');
insert into public.items (name) values ('زيت');
select tests.as_auth_server();
delete from auth.users where id = :'other';
select tests.as_owner();
select is((select count(*) from public.change_log where user_id = :'other'), 0::bigint,
  'an account deleted takes its record with it');

select * from finish(true);
rollback;
