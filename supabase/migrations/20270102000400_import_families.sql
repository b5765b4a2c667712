-- Bringing an agent's families in from his spreadsheet, all or nothing.
--
-- An import adds hundreds or thousands of families and changes the ones the
-- sheet matched. Sent as many requests, a failure half-way leaves half an
-- import behind, and the agent cannot tell which half. Here it is one call:
-- one transaction, so either every family is written or none.
--
-- p_new: a json array of new family rows (user_id, headOfHouseholdName,
-- phone, rationCardNumber, familyMembers, status, notes, debt_amount); any
-- other key is left out, a missing status is active, missing members none,
-- a missing debt 0.
-- p_updates: a json array of {id, ...}: each sets only the keys it has among
-- headOfHouseholdName, phone, rationCardNumber, familyMembers, status, notes
-- and debt_amount on the family with that id; everything else of the family
-- stays. An id the caller cannot see (another agent's, or gone) changes
-- nothing and is not counted; an id given twice refuses the call.
--
-- Runs with the caller's rights (security invoker): the row-level security
-- of subscribers decides what he may add and change, and one refused row
-- refuses the whole call. Answers {"added": n, "updated": m}.

create function public.import_families(p_new json, p_updates json)
returns json
language plpgsql
volatile
security invoker
set search_path = ''
as $$
declare
  added integer := 0;
  updated integer := 0;
begin
  if p_new is null or pg_catalog.json_typeof(p_new) <> 'array' then
    raise exception 'p_new must be a json array' using errcode = '22023';
  end if;
  if p_updates is null or pg_catalog.json_typeof(p_updates) <> 'array' then
    raise exception 'p_updates must be a json array' using errcode = '22023';
  end if;
  if exists (select 1 from pg_catalog.json_array_elements(p_new) as e(value)
              where pg_catalog.json_typeof(e.value) <> 'object')
     or exists (select 1 from pg_catalog.json_array_elements(p_updates) as e(value)
                 where pg_catalog.json_typeof(e.value) <> 'object') then
    raise exception 'each family must be a json object' using errcode = '22023';
  end if;
  if (select count(e.value ->> 'id') <> count(distinct e.value ->> 'id')
        from pg_catalog.json_array_elements(p_updates) as e(value)) then
    raise exception 'a family is changed twice' using errcode = '22023';
  end if;

  insert into public.subscribers
    (user_id, "headOfHouseholdName", phone, "rationCardNumber", "familyMembers", status, notes, debt_amount)
  select coalesce((r ->> 'user_id')::uuid, auth.uid()), r ->> 'headOfHouseholdName', r ->> 'phone',
         r ->> 'rationCardNumber', coalesce(r -> 'familyMembers', '[]'::json),
         coalesce(r ->> 'status', 'active'), r ->> 'notes', coalesce((r ->> 'debt_amount')::numeric, 0)
    from pg_catalog.json_array_elements(p_new) with ordinality as e(r, position)
   order by e.position;
  get diagnostics added = row_count;

  update public.subscribers as s
     set "headOfHouseholdName" = case when u.has ? 'headOfHouseholdName'
                                      then u.v ->> 'headOfHouseholdName' else s."headOfHouseholdName" end,
         phone = case when u.has ? 'phone' then u.v ->> 'phone' else s.phone end,
         "rationCardNumber" = case when u.has ? 'rationCardNumber'
                                   then u.v ->> 'rationCardNumber' else s."rationCardNumber" end,
         "familyMembers" = case when u.has ? 'familyMembers' then u.v -> 'familyMembers' else s."familyMembers" end,
         status = case when u.has ? 'status' then u.v ->> 'status' else s.status end,
         notes = case when u.has ? 'notes' then u.v ->> 'notes' else s.notes end,
         debt_amount = case when u.has ? 'debt_amount' then (u.v ->> 'debt_amount')::numeric else s.debt_amount end
    from (select e.value as v, e.value::jsonb as has, (e.value ->> 'id')::uuid as id
            from pg_catalog.json_array_elements(p_updates) as e(value)) as u
   where s.id = u.id;
  get diagnostics updated = row_count;

  return pg_catalog.json_build_object('added', added, 'updated', updated);
end;
$$;

revoke all on function public.import_families(json, json) from public, anon;
grant execute on function public.import_families(json, json) to authenticated, service_role;
