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
\set import_scenarios `cat :'scenarios_dir'/import_families.json`
\set outstanding_scenarios `cat :'scenarios_dir'/get_ration_outstanding.json`
\set persons_scenarios `cat :'scenarios_dir'/get_ration_persons.json`
\set change_log_scenarios `cat :'scenarios_dir'/check_change_log.json`
\set close_scenarios `cat :'scenarios_dir'/close_ration.json`
\set history_scenarios `cat :'scenarios_dir'/get_change_history.json`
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

-- merge_delivered_items and undo_delivered_items: whether the call is refused
-- (and with which code, when the scenario gives one), its answer when the
-- scenario gives one, then each family's record as "key=value text" in stored
-- order (null: no record), and the hand-overs kept. Stored maps and sent maps
-- are given as the text to store, so their bytes are kept. Each family has a
-- collector (c1 of f1, c2 of f2, cforeign of the other agent's family) and
-- each agent a contractor (k1, kforeign), named in the rows as $c1 and so on.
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
  code text;
  answer text;
  got text[];
  placeholder text;
begin
  perform tests.as_agent(other);
  insert into public.subscribers (user_id, "headOfHouseholdName", status)
    values (other, 'غريب', 'active') returning id into added;
  ids := ids || jsonb_build_object('foreign', added);
  insert into public.family_collectors (subscriber_id, name) values ((ids ->> 'foreign')::uuid, 'قريب الغريب')
    returning id into added;
  ids := ids || jsonb_build_object('cforeign', added);
  insert into public.contractors (user_id, name) values (other, 'متعهد غريب') returning id into added;
  ids := ids || jsonb_build_object('kforeign', added);
  insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth")
    values (other, '1', '2024-05-01T00:00:00', '2024-05') returning id into foreign_ration;
  if (scenario::jsonb) ? 'storedForeign' then
    insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
      values ((ids ->> 'foreign')::uuid, foreign_ration, '2024-05', (scenario ->> 'storedForeign')::json);
  end if;

  perform tests.as_agent(agent);
  foreach family in array array['f1', 'f2'] loop
    insert into public.subscribers (user_id, "headOfHouseholdName", status)
      values (agent, family, 'active') returning id into added;
    ids := ids || jsonb_build_object(family, added);
  end loop;
  insert into public.family_collectors (subscriber_id, name, relation, valid_until)
    values ((ids ->> 'f1')::uuid, 'علي', 'ابن', '2020-01-31') returning id into added;
  ids := ids || jsonb_build_object('c1', added);
  insert into public.family_collectors (subscriber_id, name) values ((ids ->> 'f2')::uuid, 'زينب')
    returning id into added;
  ids := ids || jsonb_build_object('c2', added);
  insert into public.contractors (user_id, name) values (agent, 'أبو علي') returning id into added;
  ids := ids || jsonb_build_object('k1', added);
  insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth")
    values (agent, '1', '2024-05-01T00:00:00', '2024-05') returning id into own_ration;
  for family, stored in select key, value from json_each_text(scenario -> 'stored') loop
    insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
      values ((ids ->> family)::uuid, own_ration, '2024-05', stored);
  end loop;

  -- A row given as "raw" is its text with the ids put in: repeated names and
  -- missing members are the point, and an object would lose them.
  select '[' || string_agg(
           case when (r::jsonb) ? 'raw' then
             replace(replace(replace(replace(replace(replace(replace(r ->> 'raw',
               '$foreign', ids ->> 'foreign'), '$f1', ids ->> 'f1'), '$f2', ids ->> 'f2'),
               '$F1', upper(ids ->> 'f1')), '$own', own_ration::text), '$OWN', upper(own_ration::text)),
               '$other', foreign_ration::text)
           else
           '{"subscriber_id":' || to_json(ids ->> (r ->> 'family'))::text
           || ',"ration_id":' || to_json(case r ->> 'ration' when 'own' then own_ration else foreign_ration end)::text
           || ',"yearMonth":"2024-05"'
           || case when (r::jsonb) ? 'deliveredItems'
                   then ',"deliveredItems":' || coalesce(r ->> 'deliveredItems', 'null') else '' end
           || case when (r::jsonb) ? 'collected_by' then ',"collected_by":' || (r ->> 'collected_by') else '' end
           || '}'
           end, ',' order by position) || ']'
    into rows_text
    from json_array_elements(scenario -> 'rows') with ordinality as e(r, position);
  foreach placeholder in array array['cforeign', 'kforeign', 'c1', 'c2', 'k1'] loop
    rows_text := replace(rows_text, '$' || placeholder, ids ->> placeholder);
  end loop;
  begin
    execute pg_catalog.format('select public.%I($1)::text', procedure) into answer using rows_text::json;
  exception when others then
    refused := true;
    code := sqlstate;
  end;
  return next is(refused, (scenario ->> 'refused')::boolean, (scenario ->> 'name') || ': refused');
  if scenario ->> 'code' is not null then
    return next is(code, scenario ->> 'code', (scenario ->> 'name') || ': code');
  end if;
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

  for family in select key from json_each(scenario -> 'expectMonth') loop
    return next is((select d."yearMonth" from public.monthly_deliveries d
                     where d.subscriber_id = (ids ->> family)::uuid and d.ration_id = own_ration),
                   scenario -> 'expectMonth' ->> family,
                   (scenario ->> 'name') || ': month of ' || family);
  end loop;

  -- Each hand-over as family|action|kind|name|collector|contractor|via|keys.
  if (scenario::jsonb) ? 'expectHandovers' then
    select coalesce(array_agg(line order by line), '{}')
      into got
      from (select (select i.key from jsonb_each_text(ids) as i where i.value = h.subscriber_id::text)
                   || '|' || h.action || '|' || coalesce(h.collected_kind, '-')
                   || '|' || coalesce(h.collected_name, '-')
                   || '|' || coalesce((select i.key from jsonb_each_text(ids) as i
                                        where i.value = h.collector_id::text), '-')
                   || '|' || coalesce((select i.key from jsonb_each_text(ids) as i
                                        where i.value = h.contractor_id::text), '-')
                   || '|' || h.via
                   || '|' || coalesce((select string_agg(o.key, ',' order by o.position)
                                         from json_each(h.items) with ordinality as o(key, value, position)), '')
                     as line
              from public.handovers h) as lines;
    return next is(got,
                   array(select x from json_array_elements_text(scenario -> 'expectHandovers') as x order by x),
                   (scenario ->> 'name') || ': hand-overs');
  end if;

  if (scenario::jsonb) ? 'expectForeign' then
    perform tests.as_agent(other);
    select coalesce(array_agg(o.key || '=' || o.value::text order by o.position), '{}')
      into got
      from public.monthly_deliveries d,
           json_each(d."deliveredItems") with ordinality as o(key, value, position)
     where d.subscriber_id = (ids ->> 'foreign')::uuid and d.ration_id = foreign_ration;
    return next is(got, array(select json_array_elements_text(scenario -> 'expectForeign')),
                   (scenario ->> 'name') || ': the other agent''s record');
  end if;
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

-- The error code a ration scenario's call is refused with; null when it is
-- answered.
create function tests.refusal_of(scenario json, procedure text) returns text
language plpgsql as $$
begin
  perform tests.ask_about_ration(scenario, procedure);
  return null;
exception when others then
  perform tests.as_owner();
  return sqlstate;
end;
$$;

-- get_ration_delivered_totals: the same keys, each total within a rounding
-- error.
create function tests.run_totals_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  answer json;
begin
  if (scenario::jsonb) ? 'error' then
    return next is(tests.refusal_of(scenario, 'get_ration_delivered_totals'), scenario ->> 'error',
                   (scenario ->> 'name') || ': refused');
    return;
  end if;
  answer := tests.ask_about_ration(scenario, 'get_ration_delivered_totals');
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
  answer json;
  expect json := scenario -> 'expect';
begin
  if (scenario::jsonb) ? 'error' then
    return next is(tests.refusal_of(scenario, 'get_ration_distribution'), scenario ->> 'error',
                   (scenario ->> 'name') || ': refused');
    return;
  end if;
  answer := tests.ask_about_ration(scenario, 'get_ration_distribution');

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

-- get_ration_persons: the same answer.
select is(tests.ask_about_ration(scenario, 'get_ration_persons')::jsonb, (scenario -> 'expect')::jsonb,
          (scenario ->> 'name') || ': persons')
  from json_array_elements(:'persons_scenarios'::json) as scenario;

-- import_families: whether the call is refused, its answer, then the agent's
-- families as "name|phone|card|members|status|notes|debt" (null as "null") and
-- the other agent's family untouched. "agent", "other", "foreign", "missing"
-- and the stored families' keys in user_id and id stand for the real ids.
create function tests.run_import_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  ids jsonb;
  family json;
  added uuid;
  foreign_id uuid;
  new_rows json;
  update_rows json;
  answer json;
  refused boolean := false;
  got text[];
  want text[];
begin
  perform tests.as_agent(other);
  insert into public.subscribers (user_id, "headOfHouseholdName", phone, "rationCardNumber", status)
    values (other, 'غريب', '0799', '555', 'active') returning id into foreign_id;
  ids := jsonb_build_object('agent', agent, 'other', other, 'foreign', foreign_id, 'missing', gen_random_uuid());

  perform tests.as_agent(agent);
  for family in select * from json_array_elements(scenario -> 'stored') loop
    insert into public.subscribers
      (user_id, "headOfHouseholdName", phone, "rationCardNumber", "familyMembers", status, notes, debt_amount)
    values (agent, family ->> 'name', family ->> 'phone', family ->> 'card',
            (select coalesce(json_agg('فرد ' || i order by i), '[]'::json)
               from generate_series(1, (family ->> 'members')::int) as i),
            family ->> 'status', family ->> 'notes', (family ->> 'debt')::numeric)
    returning id into added;
    ids := ids || jsonb_build_object(family ->> 'key', added);
  end loop;

  select case when json_typeof(scenario -> 'new') <> 'array' then scenario -> 'new'
              else (select coalesce(json_agg(tests.import_placed(e.r, ids) order by e.p), '[]'::json)
                      from json_array_elements(scenario -> 'new') with ordinality as e(r, p)) end,
         (select coalesce(json_agg(tests.import_placed(e.r, ids) order by e.p), '[]'::json)
            from json_array_elements(scenario -> 'updates') with ordinality as e(r, p))
    into new_rows, update_rows;
  begin
    answer := public.import_families(new_rows, update_rows);
  exception when others then
    refused := true;
  end;
  return next is(refused, (scenario ->> 'refused')::boolean, (scenario ->> 'name') || ': refused');
  if not refused then
    return next is(answer::jsonb, (scenario -> 'answer')::jsonb, (scenario ->> 'name') || ': answer');
  end if;

  select coalesce(array_agg(tests.import_line(s) order by tests.import_line(s) collate "C"), '{}')
    into got from public.subscribers s;
  select coalesce(array_agg(v order by v collate "C"), '{}') into want
    from json_array_elements_text(scenario -> 'families') as v;
  return next is(got, want, (scenario ->> 'name') || ': families');

  perform tests.as_agent(other);
  return next is((select tests.import_line(s) from public.subscribers s where s.id = foreign_id),
                 'غريب|0799|555|0|active|null|0', (scenario ->> 'name') || ': the other agent''s family');
end;
$$;

-- A family of the scenario with its placeholders of id and user_id replaced.
create function tests.import_placed(r json, ids jsonb) returns json
language sql as $$
  select case when json_typeof(r) <> 'object' then r
              else (select json_object_agg(e.key, case when e.key in ('id', 'user_id') and ids ? (e.value #>> '{}')
                                                       then ids -> (e.value #>> '{}') else e.value::jsonb end)
                      from json_each(r) as e(key, value))::json end
$$;

create function tests.import_line(s public.subscribers) returns text
language sql as $$
  select concat_ws('|', coalesce(s."headOfHouseholdName", 'null'), coalesce(s.phone, 'null'),
                   coalesce(s."rationCardNumber", 'null'),
                   coalesce(json_array_length(s."familyMembers")::text, 'null'), s.status,
                   coalesce(s.notes, 'null'), coalesce(trim_scale(s.debt_amount)::text, 'null'))
$$;

select tests.run_import_scenario(scenario)
  from json_array_elements(:'import_scenarios'::json) as scenario;
-- The import's runner leaves the session as the other agent.
reset role;

-- get_ration_outstanding: the same parts, materials and listed entries in the
-- same order, every figure within a rounding error.
create function tests.same_figures(got json, want json) returns boolean
language sql as $$
  select pg_catalog.json_array_length(got) = pg_catalog.json_array_length(want)
     and coalesce(bool_and(abs((g.value #>> '{}')::float8 - (w.value #>> '{}')::float8) < 1e-9), true)
    from json_array_elements(got) with ordinality as g(value, n)
    join json_array_elements(want) with ordinality as w(value, n) on w.n = g.n;
$$;

create function tests.run_outstanding_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  answer json := tests.ask_about_ration(scenario, 'get_ration_outstanding');
  expect json := scenario -> 'expect';
  label text := scenario ->> 'name';
begin
  return next is(array(select key from json_each(answer)), array(select key from json_each(expect)), label || ': parts');
  if expect -> 'materials' is null then
    return;
  end if;
  return next is((answer -> 'materials')::text, (expect -> 'materials')::text, label || ': materials');
  return next ok(tests.same_figures(answer -> 'handedOut', expect -> 'handedOut'), label || ': handed out');
  return next ok(tests.same_figures(answer -> 'owed', expect -> 'owed'), label || ': owed');
  return next is(json_array_length(answer -> 'families'), json_array_length(expect -> 'families'), label || ': listed');
  return next ok(coalesce(bool_and(
                   (g.value ->> 'position')::int = (w.value ->> 'position')::int
                   and (g.value ->> 'name') is not distinct from (w.value ->> 'name')
                   and (g.value ->> 'card') is not distinct from (w.value ->> 'card')
                   and (g.value ->> 'persons')::int = (w.value ->> 'persons')::int
                   and g.value ->> 'received' = w.value ->> 'received'
                   and tests.same_figures(g.value -> 'owed', w.value -> 'owed')
                   and json_typeof(g.value -> 'id') = 'string'
                   and (g.value::jsonb ? 'phone') and (g.value::jsonb ? 'contractor')), true),
                 label || ': entries')
    from json_array_elements(answer -> 'families') with ordinality as g(value, n)
    join json_array_elements(expect -> 'families') with ordinality as w(value, n) on w.n = g.n;
end;
$$;

select tests.run_outstanding_scenario(scenario)
  from json_array_elements(:'outstanding_scenarios'::json) as scenario;

select tests.as_owner();

-- check_change_log: families written, renamed and deleted by the agent, an
-- entry of the record then edited by the tables' owner ("tampered"), and the
-- chain walked by the agent; the entry named is the one of that number.
create function tests.run_change_log_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  families uuid[] := '{}';
  added uuid;
  name text;
  i int;
  tampered json := scenario -> 'tampered';
  whose uuid;
  answer jsonb;
begin
  perform tests.as_agent(other);
  insert into public.subscribers ("headOfHouseholdName") values ('غريب');
  perform tests.as_agent(agent);
  for name in select * from json_array_elements_text(scenario -> 'families') loop
    insert into public.subscribers ("headOfHouseholdName") values (name) returning id into added;
    families := families || added;
  end loop;
  for i in select * from json_array_elements_text(scenario -> 'renamed') loop
    update public.subscribers set "headOfHouseholdName" = 'اسم جديد' where id = families[i + 1];
  end loop;
  for i in select * from json_array_elements_text(scenario -> 'deleted') loop
    delete from public.subscribers where id = families[i + 1];
  end loop;
  if json_typeof(tampered) = 'object' then
    whose := case when tampered ->> 'whose' = 'other' then other else agent end;
    perform tests.as_owner();
    alter table public.change_log disable trigger change_log_insert_only;
    if tampered ->> 'how' = 'fields' then
      update public.change_log set fields_after = '{"tampered":true}'
       where user_id = whose and seq = (tampered ->> 'seq')::bigint;
    elsif tampered ->> 'how' = 'remove' then
      delete from public.change_log where user_id = whose and seq = (tampered ->> 'seq')::bigint;
    else
      update public.change_log set prev_hash = repeat('f', 64)
       where user_id = whose and seq = (tampered ->> 'seq')::bigint;
    end if;
    alter table public.change_log enable trigger change_log_insert_only;
    perform tests.as_agent(agent);
  end if;
  answer := public.check_change_log()::jsonb;
  if answer ? 'id' then
    return next is((select c.seq from public.change_log c where c.id = (answer ->> 'id')::bigint),
                   (answer ->> 'seq')::bigint, (scenario ->> 'name') || ': the entry named');
  end if;
  return next is(answer - 'id', (scenario -> 'answer')::jsonb, (scenario ->> 'name') || ': answer');
end;
$$;

select tests.run_change_log_scenario(scenario)
  from json_array_elements(:'change_log_scenarios'::json) as scenario;

-- close_ration and reopen_ration, and every write a closed ration refuses:
-- a fresh agent with two families and a ration, the first family's record
-- stored, and his neighbour with a ration of his own. Each step is a write as
-- the application makes it (a procedure, or the statement PostgREST runs for
-- a table request), its answer compared as "code message" when refused.
select tests.as_owner();
create function tests.run_close_scenario(scenario json) returns setof text
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  ids jsonb := '{}';
  added uuid;
  family text;
  ration uuid;
  foreign_ration uuid;
  step json;
  does text;
  named text;
  got text;
  state record;
  item record;
begin
  perform tests.as_agent(other);
  insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", "itemQuantities")
    values (other, '1', '2024-05-01T00:00:00', '2024-05', '{"rice":50}') returning id into foreign_ration;
  if (scenario ->> 'foreignClosed')::boolean then
    perform public.close_ration(foreign_ration);
  end if;

  perform tests.as_agent(agent);
  foreach family in array array['f1', 'f2'] loop
    insert into public.subscribers (user_id, "headOfHouseholdName", status)
      values (agent, 'ع', 'active') returning id into added;
    ids := ids || jsonb_build_object(family, added);
  end loop;
  insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", "itemQuantities")
    values (agent, '1', '2024-05-01T00:00:00', '2024-05', '{"rice":50}') returning id into ration;
  insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
    values ((ids ->> 'f1')::uuid, ration, '2024-05', '{"rice":true}');

  for step in select * from json_array_elements(scenario -> 'steps') loop
    does := step ->> 'do';
    named := case step ->> 'ration' when 'foreign' then foreign_ration::text
                                    when 'malformed' then 'not-a-uuid'
                                    when 'missing' then gen_random_uuid()::text
                                    else ration::text end;
    family := step ->> 'family';
    got := 'ok';
    begin
      case does
        when 'close' then
          got := public.close_ration(named::uuid)::text;
        when 'reopen' then
          got := public.reopen_ration(named::uuid, step ->> 'reason')::text;
        when 'merge' then
          perform public.merge_delivered_items(json_build_array(json_build_object(
            'subscriber_id', ids ->> family, 'ration_id', named, 'yearMonth', '2024-05',
            'deliveredItems', '{"oil":true}'::json)));
        when 'undo' then
          perform public.undo_delivered_items(json_build_array(json_build_object(
            'subscriber_id', ids ->> family, 'ration_id', named, 'yearMonth', '2024-05',
            'deliveredItems', '{"rice":true}'::json)));
        when 'insertDelivery' then
          insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
            values ((ids ->> family)::uuid, named::uuid, '2024-05', '{"oil":true}');
        when 'updateDelivery' then
          update public.monthly_deliveries set "deliveredItems" = '{"rice":true,"sugar":true}'
           where subscriber_id = (ids ->> family)::uuid and ration_id = named::uuid;
        when 'cancelDelivery' then
          delete from public.monthly_deliveries
           where subscriber_id = (ids ->> family)::uuid and ration_id = named::uuid;
        when 'correct' then
          update public.rations set "itemQuantities" = '{"rice":45}' where id = named::uuid;
        when 'adjust' then
          insert into public.stock_adjustments (user_id, ration_id, item_id, quantity, direction, reason, created_by)
            values (agent, named::uuid, 'rice', 1, 'loss', 'تالف', agent);
        when 'delete' then
          delete from public.rations where id = named::uuid;
        when 'deleteFamily' then
          delete from public.subscribers where id = (ids ->> family)::uuid;
        when 'setState' then
          update public.rations set closed_at = '2024-06-01T00:00:00+00:00' where id = named::uuid;
        when 'insertClosed' then
          insert into public.rations (user_id, "rationNumber", "rationDate", "yearMonth", "itemQuantities", closed_at)
            values (agent, '1', '2024-05-01T00:00:00', '2024-05', '{"rice":50}', '2024-06-01T00:00:00+00:00');
      end case;
    exception when others then
      got := sqlstate || ' ' || sqlerrm;
    end;
    return next is(got, step ->> 'expect', (scenario ->> 'name') || ': ' || does);
  end loop;

  select r.closed_at, r.closed_by, r.reopened_by, r.reopen_reason into state
    from public.rations r where r.id = ration;
  return next is(found, (scenario -> 'expect' ->> 'ration')::boolean, (scenario ->> 'name') || ': the ration');
  if found then
    return next is(state.closed_at is not null, (scenario -> 'expect' ->> 'closed')::boolean,
                   (scenario ->> 'name') || ': closed');
    return next is(state.closed_by,
                   case when (scenario -> 'expect' ->> 'closed')::boolean then agent end,
                   (scenario ->> 'name') || ': closed by');
    return next is(state.reopen_reason, scenario -> 'expect' ->> 'reason', (scenario ->> 'name') || ': reason');
    return next is(state.reopened_by,
                   case when scenario -> 'expect' ->> 'reason' is not null then agent end,
                   (scenario ->> 'name') || ': reopened by');
  end if;
  for item in select key, value from json_each_text(scenario -> 'expect' -> 'records') loop
    return next is(exists (select 1 from public.monthly_deliveries d
                            where d.subscriber_id = (ids ->> item.key)::uuid and d.ration_id = ration),
                   item.value::boolean, (scenario ->> 'name') || ': record of ' || item.key);
  end loop;
  if (scenario -> 'expect' ->> 'foreignClosed') is not null then
    perform tests.as_agent(other);
    return next is((select r.closed_at is not null from public.rations r where r.id = foreign_ration),
                   (scenario -> 'expect' ->> 'foreignClosed')::boolean,
                   (scenario ->> 'name') || ': the other agent''s ration');
  end if;
  perform tests.as_owner();
end;
$$;

select tests.run_close_scenario(scenario)
  from json_array_elements(:'close_scenarios'::json) as scenario;

select tests.as_owner();

-- get_change_history: the story written step by step by the agent (and the
-- other agent), then each query asked as the agent; entries named as
-- '<family|ration|delivery> <action> <key>'.
create function tests.change_entry_name(ids jsonb, table_name text, action text, row_id text) returns text
language sql as $$
  select case table_name when 'subscribers' then 'family' when 'rations' then 'ration' else 'delivery' end
         || ' ' || action || ' ' || coalesce((select k.key from jsonb_each_text(ids) k where k.value = row_id), '?')
$$;

create function tests.run_history_scenarios(scenarios json) returns setof text
language plpgsql as $$
declare
  agent uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  other uuid := tests.create_agent(gen_random_uuid() || '@example.test');
  step json;
  query json;
  ids jsonb := '{}';
  record_key text;
  added uuid;
  items jsonb;
  entries jsonb := '{}';
  answer json;
  got text[];
  want text[];
begin
  perform set_config('timezone', 'UTC', true);
  for step in select * from json_array_elements(scenarios -> 'story') loop
    if step ->> 'as' = 'other' then
      perform tests.as_agent(other);
    else
      perform tests.as_agent(agent);
    end if;
    record_key := (step ->> 'family') || '/' || (step ->> 'ration');
    if step ->> 'do' = 'family' then
      insert into public.subscribers ("headOfHouseholdName", "rationCardNumber")
        values (step ->> 'name', step ->> 'card') returning id into added;
      ids := ids || jsonb_build_object(step ->> 'key', added);
    elsif step ->> 'do' = 'ration' then
      insert into public.rations ("rationNumber", "rationDate", "yearMonth", items_snapshot)
        values (step ->> 'number', '2024-05-01T00:00:00', '2024-05', '{}') returning id into added;
      ids := ids || jsonb_build_object(step ->> 'key', added);
    elsif step ->> 'do' = 'deliver' then
      select jsonb_object_agg(i, jsonb_build_object('quotaUsed', 1)) into items
        from json_array_elements_text(step -> 'items') as i;
      if ids ? record_key then
        update public.monthly_deliveries set "deliveredItems" = items where id = (ids ->> record_key)::uuid;
      else
        insert into public.monthly_deliveries (subscriber_id, ration_id, "yearMonth", "deliveredItems")
          values ((ids ->> (step ->> 'family'))::uuid, (ids ->> (step ->> 'ration'))::uuid, '2024-05', items)
          returning id into added;
        ids := ids || jsonb_build_object(record_key, added);
      end if;
    elsif step ->> 'do' = 'rename' then
      update public.subscribers set "headOfHouseholdName" = step ->> 'name' where id = (ids ->> (step ->> 'key'))::uuid;
    elsif step ->> 'do' = 'cancel' then
      delete from public.monthly_deliveries where id = (ids ->> record_key)::uuid;
    elsif step ->> 'do' = 'delete' then
      delete from public.subscribers where id = (ids ->> (step ->> 'key'))::uuid;
    else
      raise exception 'unknown step %', step;
    end if;
  end loop;

  perform tests.as_agent(agent);
  select jsonb_object_agg(tests.change_entry_name(ids, c.table_name, c.action, c.row_id),
                          jsonb_build_object('seq', c.seq, 'at', c.at))
    into entries
    from public.change_log c;

  for query in select * from json_array_elements(scenarios -> 'queries') loop
    answer := public.get_change_history(
      ids ->> (query ->> 'family'),
      ids ->> (query ->> 'ration'),
      coalesce((entries -> (query ->> 'fromEntry') ->> 'at')::timestamptz, (query ->> 'from')::timestamptz),
      coalesce((entries -> (query ->> 'toEntry') ->> 'at')::timestamptz, (query ->> 'to')::timestamptz),
      query ->> 'search',
      (entries -> (query ->> 'beforeEntry') ->> 'seq')::bigint,
      (query ->> 'limit')::integer);
    select coalesce(array_agg(tests.change_entry_name(ids, e ->> 'table_name', e ->> 'action', e ->> 'row_id')
                              order by n), '{}')
      into got
      from json_array_elements(answer -> 'entries') with ordinality as x(e, n);
    select coalesce(array_agg(w order by n), '{}') into want
      from json_array_elements_text(query -> 'entries') with ordinality as x(w, n);
    return next is(got, want, (query ->> 'name') || ': entries');
    foreach record_key in array array['families', 'rations'] loop
      select coalesce(array_agg(named order by named), '{}')
        into got
        from (select coalesce((select k.key from jsonb_each_text(ids) k where k.value = f), '?') as named
                from json_object_keys(answer -> record_key) as f) as keys;
      select coalesce(array_agg(w order by w), '{}') into want
        from json_array_elements_text(query -> 'named' -> record_key) as w;
      return next is(got, want, (query ->> 'name') || ': ' || record_key || ' named');
    end loop;
    if (answer -> 'families')::jsonb ? (ids ->> 'a') then
      return next is((answer -> 'families' -> (ids ->> 'a'))::jsonb, '{"name": "أحمد علي حسين", "card": "1001"}'::jsonb,
                     (query ->> 'name') || ': the family as it stands');
    end if;
  end loop;
  perform tests.as_owner();
end;
$$;

select tests.run_history_scenarios(:'history_scenarios'::json);

select * from finish(true);
rollback;
