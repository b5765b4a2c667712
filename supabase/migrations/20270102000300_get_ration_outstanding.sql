-- Who of a ration's families is still owed some of it, for the open list of
-- the distribution week, reckoned where the records are.
--
-- The answer, for ration p_ration_id:
--   materials  the keys of its materials snapshot, in stored order;
--   handedOut  per material, what its families snapshot's families received:
--              the material's adultQuota (0 when missing or not a number)
--              times the family's persons then (the entries of its
--              familyMembers plus one), for each entry whose record of the
--              ration has the material's key, whatever the key's value;
--   owed       per material, the sum of the listed families' owed;
--   families   in snapshot order, every entry that is owed at least one
--              material: {position (from 0), id, name and card (the entry's
--              headOfHouseholdName and rationCardNumber), persons, phone and
--              contractor (the family's as it stands now, null once it is
--              gone), received ("none" when its record has none of the
--              ration's materials or it has no record, "part" otherwise),
--              owed (per material: 0 when received, otherwise quota times
--              persons)}.
-- Entries that are not maps or have no text id are never listed; a record of
-- a family outside the snapshot counts for nothing; keys of a record that are
-- not materials of the ration are ignored. The answer is {} when the ration id
-- is unknown, malformed or another agent's.
--
-- Runs with the caller's rights (security invoker): row-level security keeps
-- the rations, families and records to his own.

create function public.get_ration_outstanding(p_ration_id text)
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

  with materials as (
    select i.key, i.ordinality as n,
           case when pg_catalog.json_typeof(i.value) = 'object'
                     and pg_catalog.json_typeof(i.value -> 'adultQuota') = 'number'
                then (i.value ->> 'adultQuota')::float8 else 0 end as quota
      from pg_catalog.json_each(items) with ordinality as i(key, value, ordinality)
  ),
  entries as (
    select e.position - 1 as position,
           e.value ->> 'id' as id,
           e.value ->> 'headOfHouseholdName' as name,
           e.value ->> 'rationCardNumber' as card,
           case when pg_catalog.json_typeof(e.value -> 'familyMembers') = 'array'
                then pg_catalog.json_array_length(e.value -> 'familyMembers') else 0 end + 1 as persons
      from pg_catalog.json_array_elements(families) with ordinality as e(value, position)
     where pg_catalog.json_typeof(e.value) = 'object'
       and pg_catalog.json_typeof(e.value -> 'id') = 'string'
  ),
  records as (
    select m.subscriber_id::text as id,
           case when pg_catalog.json_typeof(m."deliveredItems") = 'object'
                then m."deliveredItems" else '{}'::json end as delivered
      from public.monthly_deliveries m
     where m.ration_id = ration
  ),
  -- Per entry and material: whether its record has the material's key.
  cells as (
    select s.position, s.id, s.persons, t.n, t.quota,
           exists (select 1 from records r, pg_catalog.json_object_keys(r.delivered) as k(key)
                    where r.id = s.id and k.key = t.key) as got
      from entries s cross join materials t
  ),
  per_entry as (
    select c.position, pg_catalog.count(*) filter (where c.got) as got, pg_catalog.count(*) as materials
      from cells c
     group by c.position
  ),
  listed as (
    select s.*, p.got, f.phone, f.contractor_id
      from entries s
      join per_entry p on p.position = s.position
      left join public.subscribers f on f.id::text = s.id
     where p.got < p.materials
  )
  select pg_catalog.json_build_object(
           'materials', coalesce((select pg_catalog.json_agg(t.key order by t.n) from materials t), '[]'::json),
           'handedOut', coalesce((select pg_catalog.json_agg(
                                            (select coalesce(pg_catalog.sum(c.quota * c.persons) filter (where c.got), 0)
                                               from cells c where c.n = t.n) order by t.n)
                                    from materials t), '[]'::json),
           'owed', coalesce((select pg_catalog.json_agg(
                                       (select coalesce(pg_catalog.sum(c.quota * c.persons) filter (where not c.got), 0)
                                          from cells c join listed l on l.position = c.position
                                         where c.n = t.n) order by t.n)
                               from materials t), '[]'::json),
           'families', coalesce((select pg_catalog.json_agg(pg_catalog.json_build_object(
                                           'position', l.position, 'id', l.id, 'name', l.name, 'card', l.card,
                                           'persons', l.persons, 'phone', l.phone, 'contractor', l.contractor_id,
                                           'received', case when l.got = 0 then 'none' else 'part' end,
                                           'owed', (select pg_catalog.json_agg(
                                                              case when c.got then 0::float8 else c.quota * c.persons end
                                                              order by c.n)
                                                      from cells c where c.position = l.position))
                                         order by l.position)
                                   from listed l), '[]'::json))
    into answer;
  return answer;
end;
$$;

revoke all on function public.get_ration_outstanding(text) from public, anon;
grant execute on function public.get_ration_outstanding(text) to authenticated, service_role;
