-- One family's entry of a ration's families snapshot.
--
-- A ration keeps in subscribers_snapshot the families as they were when it
-- was recorded: a json array of objects, each with an "id". The counter shows
-- one family at a time, and an agent with thousands of families should not
-- fetch megabytes of snapshot to show one of them, so the entry is picked out
-- here.
--
-- The answer is the first entry whose "id" equals p_subscriber_id, as the very
-- text that was stored: the column is json, so the entry keeps its key order
-- and its number forms (2.50, 10.0), see 20260101000100_tables.sql. It is null,
-- never an error, when the ration id is unknown, malformed or another agent's,
-- when the snapshot is null or not an array, and when no entry matches, so the
-- answer reveals nothing of other agents' rations.
--
-- Runs with the caller's rights (security invoker), so row-level security
-- applies to the ration it reads on top of its own owner test.

create function public.get_ration_subscriber_entry(
  p_ration_id text,
  p_subscriber_id text
)
returns json
language plpgsql
stable
security invoker
set search_path = ''
as $$
declare
  ration uuid;
  snapshot json;
  entry json;
begin
  begin
    ration := p_ration_id::uuid;
  exception when invalid_text_representation then
    return null;
  end;

  select r.subscribers_snapshot
    into snapshot
    from public.rations r
   where r.id = ration and r.user_id = auth.uid();
  if snapshot is null or pg_catalog.json_typeof(snapshot) <> 'array' then
    return null;
  end if;

  -- Elements come back as their own stored text; an element that is not an
  -- object, or whose id is null, has no id to match.
  select e.value
    into entry
    from pg_catalog.json_array_elements(snapshot) with ordinality as e(value, position)
   where e.value ->> 'id' = p_subscriber_id
   order by e.position
   limit 1;
  return entry;
end;
$$;

revoke all on function public.get_ration_subscriber_entry(text, text) from public, anon;
grant execute on function public.get_ration_subscriber_entry(text, text) to authenticated, service_role;
