-- Taking back what one delivery just wrote, for the few seconds after it in
-- which the agent may notice a wrong family.
--
-- p_rows is a json array of {subscriber_id, ration_id, deliveredItems}: for
-- each pair, the entries that the delivery added, exactly as it sent them. The
-- call removes those keys and nothing else: entries that another computer or a
-- contractor's pass added since stay. It happens only if every sent entry is
-- still stored under its key with the same text; otherwise (the record was
-- cancelled, an entry rewritten) nothing changes at all and the answer is
-- false. A record left without any entry is deleted, as it was before the
-- delivery made it. The rows are locked first, so a merge running meanwhile
-- either lands before the check or after the removal, never in between.
--
-- Runs with the caller's rights (security invoker): a record the agent may
-- not see counts as missing. Answers true when the entries were removed.

create function public.undo_delivered_items(p_rows json)
returns boolean
language plpgsql
volatile
security invoker
set search_path = ''
as $$
declare
  r json;
  sent json;
  stored json;
  remaining json;
begin
  if p_rows is null or pg_catalog.json_typeof(p_rows) <> 'array' then
    raise exception 'p_rows must be a json array' using errcode = '22023';
  end if;

  -- First every check, holding the rows: all or nothing.
  for r in select e.value from pg_catalog.json_array_elements(p_rows) as e(value) loop
    if pg_catalog.json_typeof(r) <> 'object' then
      raise exception 'each row of p_rows must be a json object' using errcode = '22023';
    end if;
    sent := r -> 'deliveredItems';
    if sent is null or pg_catalog.json_typeof(sent) <> 'object' then
      raise exception 'deliveredItems must be a json object' using errcode = '22023';
    end if;
    select d."deliveredItems" into stored
      from public.monthly_deliveries d
     where d.subscriber_id = (r ->> 'subscriber_id')::uuid and d.ration_id = (r ->> 'ration_id')::uuid
       for update;
    if not found then
      return false;
    end if;
    if pg_catalog.json_typeof(stored) is distinct from 'object' then
      stored := '{}'::json;
    end if;
    if exists (
      select 1
        from pg_catalog.json_each(sent) as s(key, value)
       where not exists (
         select 1
           from pg_catalog.json_each(stored) as o(key, value)
          where o.key = s.key and o.value::text = s.value::text)) then
      return false;
    end if;
  end loop;

  for r in select e.value from pg_catalog.json_array_elements(p_rows) as e(value) loop
    sent := r -> 'deliveredItems';
    select d."deliveredItems" into stored
      from public.monthly_deliveries d
     where d.subscriber_id = (r ->> 'subscriber_id')::uuid and d.ration_id = (r ->> 'ration_id')::uuid;
    if pg_catalog.json_typeof(stored) is distinct from 'object' then
      stored := '{}'::json;
    end if;
    select pg_catalog.json_object_agg(o.key, o.value order by o.position)
      into remaining
      from pg_catalog.json_each(stored) with ordinality as o(key, value, position)
     where not exists (select 1 from pg_catalog.json_each(sent) as s(key, value) where s.key = o.key);
    if remaining is null then
      delete from public.monthly_deliveries d
       where d.subscriber_id = (r ->> 'subscriber_id')::uuid and d.ration_id = (r ->> 'ration_id')::uuid;
    else
      update public.monthly_deliveries d
         set "deliveredItems" = remaining
       where d.subscriber_id = (r ->> 'subscriber_id')::uuid and d.ration_id = (r ->> 'ration_id')::uuid;
    end if;
  end loop;
  return true;
end;
$$;

revoke all on function public.undo_delivered_items(json) from public, anon;
grant execute on function public.undo_delivered_items(json) to authenticated, service_role;
