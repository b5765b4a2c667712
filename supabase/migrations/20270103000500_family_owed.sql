-- What a family is still owed across rations, and who is owed from earlier
-- rations ("arrears"), reckoned where the records are.
--
-- Both read "owed" as a family's page decides which rations it can still be
-- given: every ration of the agent recorded at or after the family was
-- registered, unless its materials snapshot is not empty and the family's
-- record names at least as many keys.
--
-- get_family_owed(p_subscriber_id): oldest ration first (rationDate, then
-- created_at), for each such ration that has a material the record lacks:
--   {ration (id), number, month (yearMonth), date (rationDate), persons,
--    items: per material of the snapshot not in the record, in snapshot
--    order, {id (the key), entry (the snapshot's entry as stored), owed (its
--    adultQuota, 0 unless a number, times the persons)}}.
-- The persons are those of the family's entry in the ration's families
-- snapshot (familyMembers plus one), else those of the family today. [] for a
-- family the caller cannot see or a malformed id.
--
-- get_families_in_arrears(p_ration_id): the families owed from a ration older
-- (rationDate, then created_at) than ration p_ration_id, or than the agent's
-- newest ration when it is null: [{id, rations (how many such rations owe
-- it)}] by id; [] for a ration the caller cannot see. Reads the records' keys,
-- never a families snapshot.
--
-- Both run with the caller's rights (security invoker): row-level security
-- keeps the rations, families and records to his own.

create function public.get_family_owed(p_subscriber_id text)
returns json
language plpgsql
stable
security invoker
set search_path = ''
as $$
declare
  family uuid;
  registered timestamptz;
  persons_today int;
  answer json;
begin
  begin
    family := p_subscriber_id::uuid;
  exception when invalid_text_representation then
    return '[]'::json;
  end;

  select s."createdAt",
         case when pg_catalog.json_typeof(s."familyMembers") = 'array'
              then pg_catalog.json_array_length(s."familyMembers") else 0 end + 1
    into registered, persons_today
    from public.subscribers s
   where s.id = family and s.user_id = auth.uid();
  if not found then
    return '[]'::json;
  end if;

  with candidates as (
    select r.id, r."rationNumber" as number, r."yearMonth" as month, r."rationDate" as date, r.created_at,
           case when pg_catalog.json_typeof(r.items_snapshot) = 'object' then r.items_snapshot else '{}'::json end as items,
           r.subscribers_snapshot,
           d.id is not null as has_record,
           case when pg_catalog.json_typeof(d."deliveredItems") = 'object' then d."deliveredItems" else '{}'::json end as delivered
      from public.rations r
      left join public.monthly_deliveries d on d.ration_id = r.id and d.subscriber_id = family
     where r.user_id = auth.uid() and r.created_at >= registered
  ),
  ready as (
    select c.*
      from candidates c
     where not (c.has_record
                and (select pg_catalog.count(distinct k) from pg_catalog.json_object_keys(c.items) as k) > 0
                and (select pg_catalog.count(distinct k) from pg_catalog.json_object_keys(c.delivered) as k)
                    >= (select pg_catalog.count(distinct k) from pg_catalog.json_object_keys(c.items) as k))
  ),
  materials as (
    select r.id as ration, i.key, i.value as entry, i.n,
           case when pg_catalog.json_typeof(i.value) = 'object'
                     and pg_catalog.json_typeof(i.value -> 'adultQuota') = 'number'
                then (i.value ->> 'adultQuota')::float8 else 0 end as quota
      from ready r
      cross join lateral (
        select e.key, e.value, e.n
          from pg_catalog.json_each(r.items) with ordinality as e(key, value, n)
         where not exists (select 1 from pg_catalog.json_each(r.items) with ordinality as f(key, value, n)
                            where f.key = e.key and f.n < e.n)
      ) i
     where not exists (select 1 from pg_catalog.json_object_keys(r.delivered) as k(key) where k.key = i.key)
  ),
  owing as (
    select r.id, r.number, r.month, r.date, r.created_at,
           coalesce((select case when pg_catalog.json_typeof(e.value -> 'familyMembers') = 'array'
                                 then pg_catalog.json_array_length(e.value -> 'familyMembers') else 0 end + 1
                       from pg_catalog.json_array_elements(
                              case when pg_catalog.json_typeof(r.subscribers_snapshot) = 'array'
                                   then r.subscribers_snapshot else '[]'::json end)
                            with ordinality as e(value, n)
                      where pg_catalog.json_typeof(e.value) = 'object' and e.value ->> 'id' = family::text
                      order by e.n limit 1), persons_today) as persons
      from ready r
     where exists (select 1 from materials t where t.ration = r.id)
  )
  select coalesce(pg_catalog.json_agg(pg_catalog.json_build_object(
           'ration', o.id, 'number', o.number, 'month', o.month, 'date', o.date, 'persons', o.persons,
           'items', (select pg_catalog.json_agg(pg_catalog.json_build_object(
                                'id', t.key, 'entry', t.entry, 'owed', t.quota * o.persons) order by t.n)
                       from materials t where t.ration = o.id))
         order by o.date, o.created_at, o.id), '[]'::json)
    into answer
    from owing o;
  return answer;
end;
$$;

revoke all on function public.get_family_owed(text) from public, anon;
grant execute on function public.get_family_owed(text) to authenticated, service_role;

create function public.get_families_in_arrears(p_ration_id text)
returns json
language plpgsql
stable
security invoker
set search_path = ''
as $$
declare
  cut_date timestamp;
  cut_created timestamptz;
  answer json;
begin
  if p_ration_id is null then
    select r."rationDate", r.created_at into cut_date, cut_created
      from public.rations r
     where r.user_id = auth.uid()
     order by r."rationDate" desc, r.created_at desc, r.id desc
     limit 1;
  else
    begin
      select r."rationDate", r.created_at into cut_date, cut_created
        from public.rations r
       where r.id = p_ration_id::uuid and r.user_id = auth.uid();
    exception when invalid_text_representation then
      return '[]'::json;
    end;
  end if;
  if cut_date is null then
    return '[]'::json;
  end if;

  with earlier as (
    select r.id, r.created_at,
           (select pg_catalog.count(distinct k) from pg_catalog.json_object_keys(r.items_snapshot) as k) as materials
      from public.rations r
     where r.user_id = auth.uid()
       and pg_catalog.json_typeof(r.items_snapshot) = 'object'
       and (r."rationDate", r.created_at) < (cut_date, cut_created)
  ),
  owing as (
    select s.id, pg_catalog.count(*) as rations
      from public.subscribers s
      join earlier e on e.materials > 0 and e.created_at >= s."createdAt"
     where s.user_id = auth.uid()
       and not exists (
             select 1 from public.monthly_deliveries d
              where d.subscriber_id = s.id and d.ration_id = e.id
                and pg_catalog.json_typeof(d."deliveredItems") = 'object'
                and (select pg_catalog.count(distinct k) from pg_catalog.json_object_keys(d."deliveredItems") as k)
                    >= e.materials)
     group by s.id
  )
  select coalesce(pg_catalog.json_agg(pg_catalog.json_build_object('id', o.id, 'rations', o.rations)
                                      order by o.id::text), '[]'::json)
    into answer
    from owing o;
  return answer;
end;
$$;

revoke all on function public.get_families_in_arrears(text) from public, anon;
grant execute on function public.get_families_in_arrears(text) to authenticated, service_role;
