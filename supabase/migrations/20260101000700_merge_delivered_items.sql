-- Adding delivered materials to delivery records without losing anyone's.
--
-- A family's record for a ration (one row per pair) is written by the counter
-- and by a contractor's pass, possibly from two computers. Reading the record,
-- adding to it in the client and writing it back loses whatever another
-- writer stored in between. Here the merge happens in the write itself: the
-- insert's ON CONFLICT branch holds the row's lock and sees its latest
-- committed map, so concurrent merges of the same record queue up and each
-- adds to what the previous one left.
--
-- p_rows is a json array of {subscriber_id, ration_id, yearMonth,
-- deliveredItems}. For each pair the stored entries stay, unchanged and first;
-- keys not stored yet are appended in the order sent (the first of a repeated
-- key wins); nothing is removed. A pair without a record gets one, also with an
-- empty map. A stored value that is not an object counts as an empty map.
-- Entries keep their own text: the column is json, so number forms (2.50) and
-- key order survive.
--
-- Runs with the caller's rights (security invoker): the row-level security of
-- monthly_deliveries decides which family and ration he may write, and one
-- refused row refuses the whole call. Answers the number of records written.

create function public.merge_delivered_items(p_rows json)
returns integer
language plpgsql
volatile
security invoker
set search_path = ''
as $$
declare
  r json;
  sent json;
  written integer := 0;
begin
  if p_rows is null or pg_catalog.json_typeof(p_rows) <> 'array' then
    raise exception 'p_rows must be a json array' using errcode = '22023';
  end if;

  for r in select e.value from pg_catalog.json_array_elements(p_rows) as e(value) loop
    if pg_catalog.json_typeof(r) <> 'object' then
      raise exception 'each row of p_rows must be a json object' using errcode = '22023';
    end if;
    sent := r -> 'deliveredItems';
    if sent is null or pg_catalog.json_typeof(sent) = 'null' then
      sent := '{}'::json;
    elsif pg_catalog.json_typeof(sent) <> 'object' then
      raise exception 'deliveredItems must be a json object' using errcode = '22023';
    end if;

    insert into public.monthly_deliveries as d (subscriber_id, ration_id, "yearMonth", "deliveredItems")
    values ((r ->> 'subscriber_id')::uuid, (r ->> 'ration_id')::uuid, r ->> 'yearMonth',
            -- A new record still takes each key once.
            (select coalesce(pg_catalog.json_object_agg(n.key, n.value order by n.position), '{}'::json)
               from (select distinct on (s.key) s.key, s.value, s.position
                       from pg_catalog.json_each(sent) with ordinality as s(key, value, position)
                      order by s.key, s.position) as n))
    on conflict (subscriber_id, ration_id) do update
      set "yearMonth" = excluded."yearMonth",
          "deliveredItems" = (
            select coalesce(pg_catalog.json_object_agg(m.key, m.value order by m.source, m.position), '{}'::json)
              from (select 0 as source, o.key, o.value, o.position
                      from pg_catalog.json_each(case when pg_catalog.json_typeof(d."deliveredItems") = 'object'
                                                     then d."deliveredItems" else '{}'::json end)
                           with ordinality as o(key, value, position)
                    union all
                    select 1, n.key, n.value, n.position
                      from pg_catalog.json_each(excluded."deliveredItems") with ordinality as n(key, value, position)
                     where not exists (
                       select 1
                         from pg_catalog.json_each(case when pg_catalog.json_typeof(d."deliveredItems") = 'object'
                                                        then d."deliveredItems" else '{}'::json end) as o(key, value)
                        where o.key = n.key)) as m);
    written := written + 1;
  end loop;
  return written;
end;
$$;

revoke all on function public.merge_delivered_items(json) from public, anon;
grant execute on function public.merge_delivered_items(json) to authenticated, service_role;
