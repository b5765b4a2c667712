-- How much of each material of one ration was handed out, summed where the
-- records are.
--
-- The home screen's statistics need, per material of the latest ration, the
-- quantity handed out so far. Reckoned in the application, that meant fetching
-- every delivery record of the ration and its families snapshot: tens of
-- megabytes for an agent of 10,000 families, for a few dozen numbers.
--
-- For every delivery record of ration p_ration_id whose family is in the
-- ration's families snapshot (its first entry with that id), each delivered
-- material adds its per-person quantity times the family's persons then (the
-- entries of its familyMembers plus one). The per-person quantity is the
-- entry's quotaUsed when the entry is a map (a number, or a text holding only
-- a number), the snapshot's adultQuota of that material when the entry is
-- bare true, and 0 otherwise. The answer maps item id to total, with no key for
-- a material nobody received; it is {} when the ration id is unknown,
-- malformed or another agent's.
--
-- Runs with the caller's rights (security invoker): row-level security keeps
-- the rations and records to his own.

create function public.get_ration_delivered_totals(p_ration_id text)
returns json
language plpgsql
stable
security invoker
set search_path = ''
as $$
declare
  ration uuid;
  items json;
  families json;
  answer json;
begin
  begin
    ration := p_ration_id::uuid;
  exception when invalid_text_representation then
    return '{}'::json;
  end;

  select r.items_snapshot, r.subscribers_snapshot
    into items, families
    from public.rations r
   where r.id = ration and r.user_id = auth.uid();
  if not found then
    return '{}'::json;
  end if;
  if items is null or pg_catalog.json_typeof(items) <> 'object' then
    items := '{}'::json;
  end if;
  if families is null or pg_catalog.json_typeof(families) <> 'array' then
    families := '[]'::json;
  end if;

  with persons as (
    select distinct on (e.value ->> 'id')
           e.value ->> 'id' as id,
           case when pg_catalog.json_typeof(e.value -> 'familyMembers') = 'array'
                then pg_catalog.json_array_length(e.value -> 'familyMembers') else 0 end + 1 as n
      from pg_catalog.json_array_elements(families) with ordinality as e(value, position)
     where pg_catalog.json_typeof(e.value) = 'object'
       and pg_catalog.json_typeof(e.value -> 'id') = 'string'
     order by e.value ->> 'id', e.position
  ),
  handed as (
    select d.key, d.value, p.n, m.id as record, d.position
      from public.monthly_deliveries m
      join persons p on p.id = m.subscriber_id::text
     cross join lateral pg_catalog.json_each(
             case when pg_catalog.json_typeof(m."deliveredItems") = 'object'
                  then m."deliveredItems" else '{}'::json end) with ordinality as d(key, value, position)
     where m.ration_id = ration
  ),
  quantities as (
    select h.key, h.n,
           case
             when pg_catalog.json_typeof(h.value) = 'object' then h.value -> 'quotaUsed'
             when pg_catalog.json_typeof(h.value) = 'boolean' and h.value::text = 'true' then items -> h.key -> 'adultQuota'
           end as per_person
      from handed h
  )
  select coalesce(pg_catalog.json_object_agg(t.key, t.total), '{}'::json)
    into answer
    from (select q.key,
                 sum(q.n * case
                   when pg_catalog.json_typeof(q.per_person) = 'number' then (q.per_person #>> '{}')::float8
                   when pg_catalog.json_typeof(q.per_person) = 'string'
                        and (q.per_person #>> '{}') ~ '^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$'
                     then (q.per_person #>> '{}')::float8
                   else 0 end) as total
            from quantities q
           group by q.key) as t;
  return answer;
end;
$$;

revoke all on function public.get_ration_delivered_totals(text) from public, anon;
grant execute on function public.get_ration_delivered_totals(text) to authenticated, service_role;
