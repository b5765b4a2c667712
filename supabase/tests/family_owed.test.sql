-- What a family is still owed across rations and who is in arrears, from the
-- shared scenario tables (tests/scenarios/get_family_owed.json,
-- get_families_in_arrears.json) that the local backend's tests run too. Each
-- scenario gets a fresh agent; its rows are written through his own session,
-- each family registered and each ration recorded at the scenario's times.
begin;
\ir support/helpers.sql
\set owed_scenarios `cat :'scenarios_dir'/get_family_owed.json`
\set arrears_scenarios `cat :'scenarios_dir'/get_families_in_arrears.json`
select * from no_plan();

-- The scenario's families, rations and records as `agent`: their ids by key.
create function tests.seed_rations(agent uuid, scenario json) returns jsonb
language plpgsql as $$
declare
  f json;
  r json;
  d json;
  ids jsonb := '{}';
  added uuid;
begin
  perform tests.as_agent(agent);
  for f in select * from json_array_elements(scenario -> 'families') loop
    insert into public.subscribers (user_id, "headOfHouseholdName", status, "familyMembers", "createdAt")
      values (agent, f ->> 'key', 'active',
              (select coalesce(json_agg('فرد ' || n), '[]') from generate_series(1, (f ->> 'members')::int) n),
              (f ->> 'registered')::timestamptz)
      returning id into added;
    ids := ids || jsonb_build_object(f ->> 'key', added);
  end loop;
  for r in select * from json_array_elements(scenario -> 'rations') loop
    insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", created_at,
                                items_snapshot, subscribers_snapshot)
      values (agent, r ->> 'number', (r ->> 'date')::timestamp,
              coalesce(r ->> 'month', left(r ->> 'date', 7)), (r ->> 'recorded')::timestamptz,
              (r ->> 'items')::json,
              (select coalesce(json_agg(json_build_object(
                        'id', ids ->> (e ->> 'family'), 'headOfHouseholdName', e ->> 'family',
                        'familyMembers', (select coalesce(json_agg('فرد ' || n), '[]')
                                            from generate_series(1, (e ->> 'members')::int) n))), '[]')
                 from json_array_elements(coalesce(r -> 'snapshot', '[]')) e))
      returning id into added;
    ids := ids || jsonb_build_object(r ->> 'key', added);
  end loop;
  for d in select * from json_array_elements(scenario -> 'records') loop
    insert into public.monthly_deliveries (subscriber_id, ration_id, "deliveredItems")
      values ((ids ->> (d ->> 'family'))::uuid, (ids ->> (d ->> 'ration'))::uuid, (d ->> 'deliveredItems')::json);
  end loop;
  return ids;
end;
$$;

-- get_family_owed: the same rations in the same order with the same numbers,
-- and per ration the same materials in order, each owed within a rounding
-- error, each with its snapshot entry as stored.
create function tests.run_owed_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  ids jsonb := tests.seed_rations(agent, scenario);
  label text := scenario ->> 'name';
  asked text;
  answer json;
  want json := scenario -> 'expect';
begin
  asked := case when scenario ->> 'family' = 'malformed' then 'not-a-uuid' else ids ->> (scenario ->> 'family') end;
  perform tests.as_agent(case when scenario ->> 'asker' = 'other' then other else agent end);
  answer := public.get_family_owed(asked);
  perform tests.as_agent(agent);
  return next is(json_array_length(answer), json_array_length(want), label || ': rations');
  return next ok(coalesce(bool_and(
                   g.value ->> 'ration' = ids ->> (w.value ->> 'ration')
                   and g.value ->> 'number' = w.value ->> 'number'
                   and g.value ->> 'month' = w.value ->> 'month'
                   and g.value ->> 'date' = w.value ->> 'date'
                   and (g.value ->> 'persons')::int = (w.value ->> 'persons')::int
                   and array(select k from json_object_keys(g.value) k order by k)
                       = array['date', 'items', 'month', 'number', 'persons', 'ration']
                   and json_array_length(g.value -> 'items') = json_array_length(w.value -> 'items')
                   and (select coalesce(bool_and(
                                 gi.value ->> 'id' = wi.value ->> 0
                                 and abs((gi.value ->> 'owed')::float8 - (wi.value ->> 1)::float8) < 1e-9
                                 and (gi.value -> 'entry')::text =
                                     ((select (x ->> 'items')::json from json_array_elements(scenario -> 'rations') x
                                        where x ->> 'key' = w.value ->> 'ration') -> (wi.value ->> 0))::text), true)
                          from json_array_elements(g.value -> 'items') with ordinality as gi(value, n)
                          join json_array_elements(w.value -> 'items') with ordinality as wi(value, n) on wi.n = gi.n)),
                 true), label || ': owed')
    from json_array_elements(answer) with ordinality as g(value, n)
    join json_array_elements(want) with ordinality as w(value, n) on w.n = g.n;
end;
$$;

select tests.run_owed_scenario(scenario)
  from json_array_elements(:'owed_scenarios'::json) as scenario;

select tests.as_owner();

-- get_families_in_arrears: the same families, each owed from as many earlier
-- rations, in id order.
create function tests.run_arrears_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  ids jsonb := tests.seed_rations(agent, scenario);
  label text := scenario ->> 'name';
  answer json;
begin
  perform tests.as_agent(case when scenario ->> 'asker' = 'other' then other else agent end);
  answer := public.get_families_in_arrears(ids ->> (scenario ->> 'ration'));
  perform tests.as_agent(agent);
  return next is(
    array(select k.key || '=' || (a.value ->> 'rations')
            from json_array_elements(answer) a join jsonb_each_text(ids) k on k.value = a.value ->> 'id'
           order by k.key),
    array(select (w.value ->> 'family') || '=' || (w.value ->> 'rations')
            from json_array_elements(scenario -> 'expect') w order by w.value ->> 'family'),
    label || ': families');
  return next is(array(select a.value ->> 'id' from json_array_elements(answer) a),
                 array(select a.value ->> 'id' from json_array_elements(answer) a order by a.value ->> 'id'),
                 label || ': by id');
end;
$$;

select tests.run_arrears_scenario(scenario)
  from json_array_elements(:'arrears_scenarios'::json) as scenario;

select tests.as_owner();

select * from finish(true);
rollback;
