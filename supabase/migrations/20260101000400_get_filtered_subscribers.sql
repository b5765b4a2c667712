-- The families of the signed-in agent that did, or did not, receive a ration.
--
-- Runs with the caller's rights (security invoker), so row-level security
-- applies to every table it reads on top of its own checks.
--
-- Which families count:
--   * only the caller's families whose status is active or suspended: inactive
--     families are removed from every list, delivered or not;
--   * "delivered": a delivery row exists for the family and the ration, and its
--     deliveredItems object has at least as many keys as the ration's
--     items_snapshot, which is not empty. A partial delivery is not a delivery:
--     the family is still owed goods;
--   * "not_delivered": every other family counted, so the two answers split the
--     families between them.
-- A ration id that is unknown, malformed or another agent's gives no rows and
-- no error, so it reveals nothing. A current_user_id other than the caller's is
-- refused (42501, which the REST interface answers with 401/403); so is any
-- filter_option but the two above (22023, answered with 400).

create function public.get_filtered_subscribers(
  filter_option text,
  current_user_id text,
  p_ration_id text
)
returns setof public.subscribers
language plpgsql
stable
security invoker
set search_path = ''
as $$
declare
  caller uuid := auth.uid();
  asked_user uuid;
  ration uuid;
  snapshot_keys integer;
begin
  begin
    asked_user := current_user_id::uuid;
  exception when invalid_text_representation then
    asked_user := null;
  end;
  if caller is null or asked_user is null or asked_user <> caller then
    raise exception using
      errcode = '42501',
      message = 'current_user_id does not match the signed-in user';
  end if;

  if filter_option is null or filter_option not in ('delivered', 'not_delivered') then
    raise exception using
      errcode = '22023',
      message = 'filter_option must be ''delivered'' or ''not_delivered''';
  end if;

  begin
    ration := p_ration_id::uuid;
  exception when invalid_text_representation then
    return;
  end;

  select case when pg_catalog.json_typeof(r.items_snapshot) = 'object'
              then (select pg_catalog.count(*) from pg_catalog.json_object_keys(r.items_snapshot))
              else 0 end
    into snapshot_keys
    from public.rations r
   where r.id = ration and r.user_id = caller;
  if not found then
    return;
  end if;

  -- Two plain queries rather than one with the filter inside, so the planner
  -- can turn each into a semi-join or an anti-join.
  if filter_option = 'delivered' then
    return query
      select s.*
        from public.subscribers s
       where s.user_id = caller
         and s.status in ('active', 'suspended')
         and exists (
               select 1
                 from public.monthly_deliveries d
                where d.subscriber_id = s.id
                  and d.ration_id = ration
                  and snapshot_keys > 0
                  and pg_catalog.json_typeof(d."deliveredItems") = 'object'
                  and (select pg_catalog.count(*)
                         from pg_catalog.json_object_keys(d."deliveredItems")) >= snapshot_keys)
       order by s."headOfHouseholdName", s.id;
  else
    return query
      select s.*
        from public.subscribers s
       where s.user_id = caller
         and s.status in ('active', 'suspended')
         and not exists (
               select 1
                 from public.monthly_deliveries d
                where d.subscriber_id = s.id
                  and d.ration_id = ration
                  and snapshot_keys > 0
                  and pg_catalog.json_typeof(d."deliveredItems") = 'object'
                  and (select pg_catalog.count(*)
                         from pg_catalog.json_object_keys(d."deliveredItems")) >= snapshot_keys)
       order by s."headOfHouseholdName", s.id;
  end if;
end;
$$;

revoke all on function public.get_filtered_subscribers(text, text, text) from public, anon;
grant execute on function public.get_filtered_subscribers(text, text, text) to authenticated, service_role;
