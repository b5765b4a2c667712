-- How one ration was handed out, as its details screen shows it, reckoned
-- where the records are.
--
-- The details of a ration count the families of its snapshot served and not
-- served, and the quantity of each material handed out. Reckoned in the
-- application, that meant fetching every delivery record of the ration (4 MB
-- for 10,000 families, since a REST read cannot return only the keys of
-- "deliveredItems") and the whole families snapshot, for a few numbers.
--
-- The answer, for ration p_ration_id:
--   families     the number of entries of its families snapshot;
--   delivered    the positions (from 0, in snapshot order) of the entries whose
--                family has a delivery record of the ration; an entry that is
--                not a map, or whose id is not a text, has none;
--   distributed  [item id, total] per material met in those records, in the
--                order first met (entries in snapshot order, then the record's
--                keys in stored order). Every key of a record counts, whatever
--                its value, at the materials snapshot's adultQuota of that
--                material (0 when the entry or its quota is missing or the
--                quota is not a number) times the family's persons then (the
--                entries of its familyMembers plus one). A record of a family
--                outside the snapshot counts for nothing.
-- The answer is {} when the ration id is unknown, malformed or another agent's.
--
-- Runs with the caller's rights (security invoker): row-level security keeps
-- the rations and records to his own.

create function public.get_ration_distribution(p_ration_id text)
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

  with entries as (
    select e.position - 1 as position,
           e.value ->> 'id' as id,
           case when pg_catalog.json_typeof(e.value -> 'familyMembers') = 'array'
                then pg_catalog.json_array_length(e.value -> 'familyMembers') else 0 end + 1 as persons
      from pg_catalog.json_array_elements(families) with ordinality as e(value, position)
     where pg_catalog.json_typeof(e.value) = 'object'
       and pg_catalog.json_typeof(e.value -> 'id') = 'string'
  ),
  served as (
    select s.position, s.persons, m."deliveredItems" as delivered
      from entries s
      join public.monthly_deliveries m on m.subscriber_id::text = s.id
     where m.ration_id = ration
  ),
  handed as (
    select h.key,
           pg_catalog.min(array[s.position, h.ordinality]) as first_met,
           pg_catalog.sum(s.persons) as persons
      from served s
     cross join lateral pg_catalog.json_each(
             case when pg_catalog.json_typeof(s.delivered) = 'object'
                  then s.delivered else '{}'::json end) with ordinality as h(key, value, ordinality)
     group by h.key
  ),
  totals as (
    select h.key, h.first_met,
           h.persons * case
             when pg_catalog.json_typeof(items -> h.key) = 'object'
                  and pg_catalog.json_typeof(items -> h.key -> 'adultQuota') = 'number'
               then (items -> h.key ->> 'adultQuota')::float8
             else 0 end as total
      from handed h
  )
  select pg_catalog.json_build_object(
           'families', pg_catalog.json_array_length(families),
           'delivered', coalesce((select pg_catalog.json_agg(s.position order by s.position) from served s), '[]'::json),
           'distributed', coalesce((select pg_catalog.json_agg(pg_catalog.json_build_array(t.key, t.total) order by t.first_met)
                                      from totals t), '[]'::json))
    into answer;
  return answer;
end;
$$;

revoke all on function public.get_ration_distribution(text) from public, anon;
grant execute on function public.get_ration_distribution(text) to authenticated, service_role;
