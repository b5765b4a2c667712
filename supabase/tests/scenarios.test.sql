-- The shared scenario tables of the procedures (tests/scenarios/*.json), which
-- the local backend's tests run too: both backends must give the same answers.
-- Each scenario gets two fresh agents; its rows are written by the agent
-- through his own session and the procedure is called as he would call it.
begin;
\ir support/helpers.sql
\set filtered_scenarios `cat :'scenarios_dir'/get_filtered_subscribers.json`
\set entry_scenarios `cat :'scenarios_dir'/get_ration_subscriber_entry.json`
\set merge_scenarios `cat :'scenarios_dir'/merge_delivered_items.json`
\set undo_scenarios `cat :'scenarios_dir'/undo_delivered_items.json`
\set totals_scenarios `cat :'scenarios_dir'/get_ration_delivered_totals.json`
\set distribution_scenarios `cat :'scenarios_dir'/get_ration_distribution.json`
select * from no_plan();

-- get_filtered_subscribers: the families counted as delivered, and not.

create function tests.run_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  family json;
  delivery json;
  ids jsonb := '{}';
  added uuid;
  snapshot json;
  ration uuid;
  asked uuid;
  filter_option text;
  got text[];
  want text[];
begin
  select coalesce(json_object_agg(key, json_build_object(
           'name', 'مادة ' || key, 'adultQuota', 1, 'childQuota', 0, 'unit', 'كيلو')), '{}')
    into snapshot
    from json_array_elements_text(scenario -> 'snapshotItems') as key;

  perform tests.as_agent(agent);
  for family in select * from json_array_elements(scenario -> 'families') loop
    insert into public.subscribers (user_id, "headOfHouseholdName", status)
      values (agent, family ->> 'name', family ->> 'status')
      returning id into added;
    ids := ids || jsonb_build_object(family ->> 'key', added);
  end loop;

  insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", items_snapshot)
    values (agent, '1', '2024-05-01T00:00:00', '2024-05', snapshot)
    returning id into ration;

  for delivery in select * from json_array_elements(scenario -> 'deliveries') loop
    insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
    values ((ids ->> (delivery ->> 'family'))::uuid, ration, '2024-05',
            (select coalesce(json_object_agg(key,
                       case when (delivery ->> 'bare')::boolean then to_json(true)
                            else json_build_object('name', 'مادة ' || key, 'quotaUsed', 1, 'unit', 'كيلو') end),
                     '{}')
               from json_array_elements_text(delivery -> 'items') as key));
  end loop;

  asked := ration;
  if coalesce((scenario ->> 'otherAgentRation')::boolean, false) then
    perform tests.as_agent(other);
    insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", items_snapshot)
      values (other, '1', '2024-05-01T00:00:00', '2024-05', snapshot)
      returning id into asked;
    perform tests.as_agent(agent);
  end if;

  foreach filter_option in array array['delivered', 'not_delivered'] loop
    select coalesce(array_agg(k.key order by k.key), '{}')
      into got
      from public.get_filtered_subscribers(filter_option, agent::text, asked::text) f
      join jsonb_each_text(ids) k on k.value = f.id::text;
    select coalesce(array_agg(key order by key), '{}')
      into want
      from json_array_elements_text(scenario -> 'expect' -> filter_option) as key;
    return next is(got, want, (scenario ->> 'name') || ': ' || filter_option);
  end loop;
  perform tests.as_owner();
end;
$$;

select tests.run_scenario(scenario)
  from json_array_elements(:'filtered_scenarios'::json) as scenario;

-- get_ration_subscriber_entry: the answer's exact text, "null" for none. The
-- snapshot is given as the text to store, so its bytes reach the column as
-- they are.
create function tests.run_entry_scenario(scenario json) returns text
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  owner uuid := case when scenario ->> 'ration' = 'other' then other else agent end;
  ration uuid;
  asked text;
  answer text;
begin
  perform tests.as_agent(owner);
  insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", subscribers_snapshot)
    values (owner, '1', '2024-05-01T00:00:00', '2024-05', (scenario ->> 'snapshot')::json)
    returning id into ration;

  asked := case scenario ->> 'ration'
             when 'unknown' then gen_random_uuid()::text
             when 'malformed' then 'not-a-uuid'
             else ration::text
           end;
  perform tests.as_agent(agent);
  answer := coalesce(public.get_ration_subscriber_entry(asked, scenario ->> 'subscriber')::text, 'null');
  perform tests.as_owner();
  return is(answer, scenario ->> 'expect', scenario ->> 'name');
end;
$$;

select tests.run_entry_scenario(scenario)
  from json_array_elements(:'entry_scenarios'::json) as scenario;

-- merge_delivered_items and undo_delivered_items: whether the call is refused,
-- its answer when the scenario gives one, then each family's record as
-- "key=value text" in stored order (null: no record). Stored maps and sent maps
-- are given as the text to store, so their bytes are kept.
create function tests.run_merge_scenario(scenario json, procedure text) returns setof text
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  ids jsonb := '{}';
  own_ration uuid;
  foreign_ration uuid;
  added uuid;
  family text;
  stored json;
  rows_text text;
  refused boolean := false;
  answer text;
  got text[];
begin
  perform tests.as_agent(other);
  insert into public.subscribers (user_id, "headOfHouseholdName", status)
    values (other, 'غريب', 'active') returning id into added;
  ids := ids || jsonb_build_object('foreign', added);
  insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth")
    values (other, '1', '2024-05-01T00:00:00', '2024-05') returning id into foreign_ration;
  if scenario ->> 'foreignStored' is not null then
    insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
      values ((ids ->> 'foreign')::uuid, foreign_ration, '2024-05', (scenario ->> 'foreignStored')::json);
  end if;

  perform tests.as_agent(agent);
  foreach family in array array['f1', 'f2'] loop
    insert into public.subscribers (user_id, "headOfHouseholdName", status)
      values (agent, family, 'active') returning id into added;
    ids := ids || jsonb_build_object(family, added);
  end loop;
  insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth")
    values (agent, '1', '2024-05-01T00:00:00', '2024-05') returning id into own_ration;
  for family, stored in select key, value from json_each_text(scenario -> 'stored') loop
    insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
      values ((ids ->> family)::uuid, own_ration, '2024-05', stored);
  end loop;

  select '[' || string_agg(
           '{"subscriber_id":' || to_json(ids ->> (r ->> 'family'))::text
           || ',"ration_id":' || to_json(case r ->> 'ration' when 'own' then own_ration else foreign_ration end)::text
           || ',"yearMonth":"2024-05"'
           || case when (r::jsonb) ? 'deliveredItems'
                   then ',"deliveredItems":' || coalesce(r ->> 'deliveredItems', 'null') else '' end
           || '}', ',' order by position) || ']'
    into rows_text
    from json_array_elements(scenario -> 'rows') with ordinality as e(r, position);
  begin
    execute pg_catalog.format('select public.%I($1)::text', procedure) into answer using rows_text::json;
  exception when others then
    refused := true;
  end;
  return next is(refused, (scenario ->> 'refused')::boolean, (scenario ->> 'name') || ': refused');
  if scenario ->> 'answer' is not null then
    return next is(answer, scenario ->> 'answer', (scenario ->> 'name') || ': answer');
  end if;

  for family in select key from json_each(scenario -> 'expect') loop
    select d."deliveredItems" into stored
      from public.monthly_deliveries d
     where d.subscriber_id = (ids ->> family)::uuid and d.ration_id = own_ration;
    if not found then
      got := null;
    else
      select coalesce(array_agg(o.key || '=' || o.value::text order by o.position), '{}')
        into got
        from json_each(stored) with ordinality as o(key, value, position);
    end if;
    return next is(got,
                   case when json_typeof(scenario -> 'expect' -> family) = 'null' then null
                        else array(select json_array_elements_text(scenario -> 'expect' -> family)) end,
                   (scenario ->> 'name') || ': ' || family);
  end loop;
  perform tests.as_owner();
end;
$$;

select tests.run_merge_scenario(scenario, 'merge_delivered_items')
  from json_array_elements(:'merge_scenarios'::json) as scenario;
select tests.run_merge_scenario(scenario, 'undo_delivered_items')
  from json_array_elements(:'undo_scenarios'::json) as scenario;

-- Writes a ration scenario's families, ration and records as a new agent,
-- then asks `procedure` about the ration as the scenario's asker. "$f1".. in
-- the snapshot text stand for the families' ids.
create function tests.ask_about_ration(scenario json, procedure text) returns json
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  ids jsonb := '{}';
  added uuid;
  family text;
  families text := scenario ->> 'families';
  ration uuid;
  record json;
  answer json;
begin
  perform tests.as_agent(agent);
  foreach family in array array['f1', 'f2', 'f3'] loop
    insert into public.subscribers (user_id, "headOfHouseholdName", status)
      values (agent, family, 'active') returning id into added;
    ids := ids || jsonb_build_object(family, added);
    families := replace(families, '$' || family, added::text);
  end loop;
  insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", items_snapshot, subscribers_snapshot)
    values (agent, '1', '2024-05-01T00:00:00', '2024-05', (scenario ->> 'items')::json, families::json)
    returning id into ration;
  for record in select * from json_array_elements(scenario -> 'records') loop
    insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
      values ((ids ->> (record ->> 'family'))::uuid, ration, '2024-05', (record ->> 'deliveredItems')::json);
  end loop;

  if scenario ->> 'asker' = 'other' then
    perform tests.as_agent(other);
  end if;
  execute format('select public.%I($1)', procedure) into answer
    using case when scenario ->> 'ration' = 'malformed' then 'not-a-uuid' else ration::text end;
  perform tests.as_owner();
  return answer;
end;
$$;

-- get_ration_delivered_totals: the same keys, each total within a rounding
-- error.
create function tests.run_totals_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  answer json := tests.ask_about_ration(scenario, 'get_ration_delivered_totals');
begin
  return next is(array(select key from json_each(answer) order by key),
                 array(select key from json_each(scenario -> 'expect') order by key),
                 (scenario ->> 'name') || ': materials');
  return next ok(coalesce(bool_and(abs((answer ->> e.key)::float8 - e.value::text::float8) < 1e-9), true),
                 (scenario ->> 'name') || ': totals')
    from json_each(scenario -> 'expect') as e;
end;
$$;

select tests.run_totals_scenario(scenario)
  from json_array_elements(:'totals_scenarios'::json) as scenario;

-- get_ration_distribution: the same count, the same positions, the same
-- materials in the same order, each total within a rounding error.
create function tests.run_distribution_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  answer json := tests.ask_about_ration(scenario, 'get_ration_distribution');
  expect json := scenario -> 'expect';
begin

  return next is(array(select key from json_each(answer)), array(select key from json_each(expect)),
                 (scenario ->> 'name') || ': parts');
  if expect ->> 'families' is null then
    return;
  end if;
  return next is((answer ->> 'families')::int, (expect ->> 'families')::int, (scenario ->> 'name') || ': families');
  return next is(array(select json_array_elements_text(answer -> 'delivered')::int),
                 array(select json_array_elements_text(expect -> 'delivered')::int),
                 (scenario ->> 'name') || ': delivered');
  return next is(array(select e.value ->> 0 from json_array_elements(answer -> 'distributed') with ordinality as e(value, n) order by e.n),
                 array(select e.value ->> 0 from json_array_elements(expect -> 'distributed') with ordinality as e(value, n) order by e.n),
                 (scenario ->> 'name') || ': materials');
  return next ok(coalesce(bool_and(abs((g.value ->> 1)::float8 - (w.value ->> 1)::float8) < 1e-9), true),
                 (scenario ->> 'name') || ': totals')
    from json_array_elements(answer -> 'distributed') with ordinality as g(value, n)
    join json_array_elements(expect -> 'distributed') with ordinality as w(value, n) on w.n = g.n;
end;
$$;

select tests.run_distribution_scenario(scenario)
  from json_array_elements(:'distribution_scenarios'::json) as scenario;

select * from finish(true);
rollback;
