-- The change record's cost on a hosted project's database, its triggers on
-- and off (the figures printed, nothing asserted): a one-family delivery
-- merge (a new record, a changed one), a stock adjustment written, an import of 5,000 families, and
-- check_change_log over 100,000 entries. Run by scripts/bench-audit.sh
-- through tests/supabase/run-pgtap.sh; rolled back.
begin;
\ir ../../../supabase/tests/support/helpers.sql

create function tests.set_record(on_ boolean) returns void
language plpgsql as $$
declare
  t text;
begin
  perform tests.as_owner();
  foreach t in array array['subscribers', 'items', 'rations', 'monthly_deliveries', 'contractors', 'stock_adjustments'] loop
    execute format('alter table public.%I %s trigger record_change', t, case when on_ then 'enable' else 'disable' end);
  end loop;
end;
$$;

-- Milliseconds of one run: `families` families imported, then one merge per
-- family for the first `merges` of them (new records), then again (changed),
-- then as many stock adjustments of the ration.
create function tests.run_once(families int, merges int, out import_ms double precision,
                               out new_merge_ms double precision, out changed_merge_ms double precision,
                               out adjustment_ms double precision)
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  started timestamptz;
  ration uuid;
  ids uuid[];
  i int;
begin
  perform tests.as_agent(agent);
  started := clock_timestamp();
  perform public.import_families(
    (select json_agg(json_build_object('headOfHouseholdName', 'عائلة ' || g, 'rationCardNumber', (100000 + g)::text,
                                       'familyMembers', '[{"type":"adult"},{"type":"child"}]'::json, 'status', 'active'))
       from generate_series(1, families) as g), '[]'::json);
  import_ms := extract(epoch from clock_timestamp() - started) * 1000;
  insert into public.rations ("rationNumber", "rationDate", "yearMonth", "itemQuantities")
    values ('1', '2024-05-01T00:00:00', '2024-05', '{"rice":10000}') returning id into ration;
  select array_agg(id order by "rationCardNumber") into ids from public.subscribers;
  started := clock_timestamp();
  for i in 1 .. merges loop
    perform public.merge_delivered_items(json_build_array(json_build_object(
      'subscriber_id', ids[i], 'ration_id', ration, 'yearMonth', '2024-05',
      'deliveredItems', '{"rice":{"name":"رز","quotaUsed":3,"unit":"كيلو"}}'::json)));
  end loop;
  new_merge_ms := extract(epoch from clock_timestamp() - started) * 1000 / merges;
  started := clock_timestamp();
  for i in 1 .. merges loop
    perform public.merge_delivered_items(json_build_array(json_build_object(
      'subscriber_id', ids[i], 'ration_id', ration, 'yearMonth', '2024-05',
      'deliveredItems', '{"oil":{"name":"زيت","quotaUsed":1,"unit":"لتر"}}'::json)));
  end loop;
  changed_merge_ms := extract(epoch from clock_timestamp() - started) * 1000 / merges;
  started := clock_timestamp();
  for i in 1 .. merges loop
    insert into public.stock_adjustments (ration_id, item_id, quantity, direction, reason, note, adjusted_on)
      values (ration, 'rice', 1.5, 'loss', 'تالف', 'كيس ممزق', '2024-05-03');
  end loop;
  adjustment_ms := extract(epoch from clock_timestamp() - started) * 1000 / merges;
  perform tests.as_owner();
end;
$$;

create function tests.bench() returns setof text
language plpgsql as $$
declare
  r record;
  -- The least of the rounds, with the record [1] and without [2].
  import_ms double precision[] := array['infinity', 'infinity'];
  new_ms double precision[] := array['infinity', 'infinity'];
  changed_ms double precision[] := array['infinity', 'infinity'];
  adjustment_ms double precision[] := array['infinity', 'infinity'];
  k int;
  on_ boolean;
  agent uuid := tests.create_agent('check@example.test');
  started timestamptz;
  answer json;
begin
  for round in 1 .. 2 loop
    foreach on_ in array array[false, true] loop
      perform tests.set_record(on_);
      select * into r from tests.run_once(5000, 500);
      k := case when on_ then 1 else 2 end;
      import_ms[k] := least(import_ms[k], r.import_ms);
      new_ms[k] := least(new_ms[k], r.new_merge_ms);
      changed_ms[k] := least(changed_ms[k], r.changed_merge_ms);
      adjustment_ms[k] := least(adjustment_ms[k], r.adjustment_ms);
    end loop;
  end loop;
  return next format('delivery merge, new record: %s ms a call with the record, %s ms without: +%s %%',
                     round(new_ms[1]::numeric, 3), round(new_ms[2]::numeric, 3),
                     round((100 * (new_ms[1] / new_ms[2] - 1))::numeric, 1));
  return next format('delivery merge, record changed: %s ms a call with the record, %s ms without: +%s %%',
                     round(changed_ms[1]::numeric, 3), round(changed_ms[2]::numeric, 3),
                     round((100 * (changed_ms[1] / changed_ms[2] - 1))::numeric, 1));
  return next format('stock adjustment written: %s ms an insert with the record, %s ms without: +%s %%',
                     round(adjustment_ms[1]::numeric, 3), round(adjustment_ms[2]::numeric, 3),
                     round((100 * (adjustment_ms[1] / adjustment_ms[2] - 1))::numeric, 1));
  return next format('import of 5000 families: %s ms with the record, %s ms without: +%s %%',
                     round(import_ms[1]::numeric, 1), round(import_ms[2]::numeric, 1),
                     round((100 * (import_ms[1] / import_ms[2] - 1))::numeric, 1));

  perform tests.set_record(true);
  perform tests.as_agent(agent);
  insert into public.subscribers ("headOfHouseholdName") select 'عائلة ' || g from generate_series(1, 100000) as g;
  started := clock_timestamp();
  answer := public.check_change_log();
  return next format('check_change_log over %s entries: %s ms (%s)', answer ->> 'entries',
                     round((extract(epoch from clock_timestamp() - started) * 1000)::numeric, 1),
                     case when (answer ->> 'ok')::boolean then 'whole' else 'broken' end);
  perform tests.as_owner();
end;
$$;

select * from tests.bench();
rollback;
