-- merge_delivered_items, each pair written once.
--
-- The first version merged row by row: every row of a (family, ration) pair
-- re-read and rewrote the pair's growing record, and looked for each new key
-- in it one by one, so that a few thousand rows on one pair took seconds of
-- the database. Here the rows are folded per pair first (in the order the
-- pairs first appear), each pair's new keys taken once (the first of a key
-- sent twice wins, across the pair's rows in the order sent), and each record
-- written once, its stored keys looked up through a hash.
--
-- What it answers is unchanged but for two points, so that it answers what
-- the built-in backend answers:
--   * a row without yearMonth (or with null) keeps the stored month; the
--     last month sent for a pair is the one written;
--   * one call takes at most 20,000 rows and 200,000 delivered entries
--     (error 54000, which PostgREST answers 413): the counter sends one row, a
--     contractor's pass one row per family, a few dozen entries each.
-- A row's members are read as json's operators read them: the last of a name
-- sent twice, the same for the row-level check and for the write.

create or replace function public.merge_delivered_items(p_rows json)
returns integer
language plpgsql
volatile
security invoker
set search_path = ''
as $$
declare
  r json;
  sent json;
  total_rows integer;
  total_keys bigint := 0;
  p record;
begin
  if p_rows is null or pg_catalog.json_typeof(p_rows) <> 'array' then
    raise exception 'p_rows must be a json array' using errcode = '22023';
  end if;
  total_rows := pg_catalog.json_array_length(p_rows);
  if total_rows > 20000 then
    raise exception 'p_rows has % rows; one call takes at most 20000', total_rows
      using errcode = '54000', hint = 'Send the rows in several calls.';
  end if;

  for r in select e.value from pg_catalog.json_array_elements(p_rows) as e(value) loop
    if pg_catalog.json_typeof(r) <> 'object' then
      raise exception 'each row of p_rows must be a json object' using errcode = '22023';
    end if;
    sent := r -> 'deliveredItems';
    if sent is not null and pg_catalog.json_typeof(sent) not in ('object', 'null') then
      raise exception 'deliveredItems must be a json object' using errcode = '22023';
    end if;
    if sent is not null and pg_catalog.json_typeof(sent) = 'object' then
      total_keys := total_keys + (select count(*) from pg_catalog.json_object_keys(sent));
    end if;
  end loop;
  if total_keys > 200000 then
    raise exception 'p_rows sends more than 200000 delivered entries in one call'
      using errcode = '54000', hint = 'Send the rows in several calls.';
  end if;

  for p in
    with sent_rows as (
      select (e.value ->> 'subscriber_id')::uuid as subscriber_id,
             (e.value ->> 'ration_id')::uuid as ration_id,
             e.value ->> 'yearMonth' as year_month,
             case when pg_catalog.json_typeof(e.value -> 'deliveredItems') = 'object'
                  then e.value -> 'deliveredItems' else '{}'::json end as items,
             e.position
        from pg_catalog.json_array_elements(p_rows) with ordinality as e(value, position)
    ),
    pairs as (
      select s.subscriber_id, s.ration_id, min(s.position) as first,
             (pg_catalog.array_agg(s.year_month order by s.position desc)
                filter (where s.year_month is not null))[1] as year_month
        from sent_rows s
       group by s.subscriber_id, s.ration_id
    ),
    entries as (
      select distinct on (s.subscriber_id, s.ration_id, k.key)
             s.subscriber_id, s.ration_id, k.key, k.value, s.position, k.position as at
        from sent_rows s,
             pg_catalog.json_each(s.items) with ordinality as k(key, value, position)
       order by s.subscriber_id, s.ration_id, k.key, s.position, k.position
    ),
    added as (
      select n.subscriber_id, n.ration_id,
             pg_catalog.json_object_agg(n.key, n.value order by n.position, n.at) as items
        from entries n
       group by n.subscriber_id, n.ration_id
    )
    -- A pair without an id finds no entries here; its insert is refused.
    select pr.subscriber_id, pr.ration_id, pr.year_month, coalesce(a.items, '{}'::json) as items
      from pairs pr
      left join added a on a.subscriber_id = pr.subscriber_id and a.ration_id = pr.ration_id
     order by pr.first
  loop
    insert into public.monthly_deliveries as d (subscriber_id, ration_id, "yearMonth", "deliveredItems")
    values (p.subscriber_id, p.ration_id, p.year_month, p.items)
    on conflict (subscriber_id, ration_id) do update
      set "yearMonth" = coalesce(excluded."yearMonth", d."yearMonth"),
          "deliveredItems" = (
            with stored as (
              select o.key, o.value, o.position
                from pg_catalog.json_each(case when pg_catalog.json_typeof(d."deliveredItems") = 'object'
                                               then d."deliveredItems" else '{}'::json end)
                     with ordinality as o(key, value, position)
            )
            select coalesce(pg_catalog.json_object_agg(m.key, m.value order by m.source, m.position), '{}'::json)
              from (select 0 as source, o.key, o.value, o.position from stored o
                    union all
                    select 1, n.key, n.value, n.position
                      from pg_catalog.json_each(excluded."deliveredItems") with ordinality as n(key, value, position)
                     where n.key not in (select o.key from stored o)) as m);
  end loop;
  return total_rows;
end;
$$;
