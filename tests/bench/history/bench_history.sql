-- Reading the change record on a hosted project's database (the figures
-- printed, nothing asserted): one page of get_change_history (50 entries)
-- over an agent's 100,000 entries (2,000 families' delivery records, then
-- changes of the families' notes), by the whole record, a page halfway, a
-- family, a ration, a search by name and a day with no entry (the median of
-- 15 calls); and what naming the family and ration adds to writing an entry
-- (5,000 changes with change_log_fill_about and without). Run by
-- scripts/bench-history.sh through tests/supabase/run-pgtap.sh; rolled back.
begin;
\ir ../../../supabase/tests/support/helpers.sql

create function tests.median_ms(call text, out ms double precision, out got int)
language plpgsql as $$
declare
  times double precision[] := '{}';
  started timestamptz;
  answer json;
begin
  for i in 1 .. 15 loop
    started := clock_timestamp();
    execute call into answer;
    times := times || extract(epoch from clock_timestamp() - started) * 1000;
  end loop;
  select t into ms from unnest(times) as t order by t offset 7 limit 1;
  got := json_array_length(answer -> 'entries');
end;
$$;

create function tests.bench() returns setof text
language plpgsql as $$
declare
  agent uuid := tests.create_agent('history@example.test');
  ration uuid;
  family uuid;
  started timestamptz;
  with_ms double precision;
  without_ms double precision;
  r record;
  q record;
begin
  perform tests.as_agent(agent);
  insert into public.subscribers ("headOfHouseholdName", "rationCardNumber")
    select 'عائلة ' || g, (100000 + g)::text from generate_series(0, 1999) as g;
  insert into public.rations ("rationNumber", "rationDate", "yearMonth") values ('1', '2024-05-01T00:00:00', '2024-05')
    returning id into ration;
  insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
    select s.id, ration, '2024-05', '{"rice": true}' from public.subscribers s;

  -- Writing: 5,000 changes of the notes, the columns filled and not.
  started := clock_timestamp();
  update public.subscribers set notes = 'أ' where true;
  update public.subscribers set notes = 'ب' where true;
  with_ms := extract(epoch from clock_timestamp() - started) * 1000;
  perform tests.as_owner();
  alter table public.change_log disable trigger change_log_fill_about;
  perform tests.as_agent(agent);
  started := clock_timestamp();
  update public.subscribers set notes = 'ج' where true;
  update public.subscribers set notes = 'د' where true;
  without_ms := extract(epoch from clock_timestamp() - started) * 1000;
  perform tests.as_owner();
  alter table public.change_log enable trigger change_log_fill_about;
  perform tests.as_agent(agent);
  return next format('4000 changes of families: %s ms with the family and ration named, %s ms without: +%s %%',
                     round(with_ms::numeric, 1), round(without_ms::numeric, 1),
                     round((100 * (with_ms / without_ms - 1))::numeric, 1));

  -- The rest of the 100,000 entries.
  for i in 1 .. 45 loop
    update public.subscribers set notes = 'ملاحظة ' || i where true;
  end loop;
  select s.id into family from public.subscribers s where s."rationCardNumber" = '101000';

  return next format('get_change_history over %s entries:', (select count(*) from public.change_log c where c.user_id = agent));
  for q in select * from (values
      ('the whole record, first page', 'null, null, null, null, null, null, 50'),
      ('the whole record, a page halfway', 'null, null, null, null, null, 50000, 50'),
      ('a family''s history', quote_literal(family) || ', null, null, null, null, null, 50'),
      ('a ration''s history', 'null, ' || quote_literal(ration) || ', null, null, null, null, 50'),
      ('a search by a family''s name', 'null, null, null, null, ''عائلة 1234'', null, 50'),
      ('a day with no entry', 'null, null, ''2000-01-01'', ''2000-01-02'', null, null, 50')) as v(what, args) loop
    select * into r from tests.median_ms('select public.get_change_history(' || q.args || ')');
    return next format('  %s: %s ms (%s entries)', q.what, round(r.ms::numeric, 2), r.got);
  end loop;
  perform tests.as_owner();
end;
$$;

select * from tests.bench();
rollback;
