-- A closed ration: its month's book is done. While a ration is closed nothing
-- that names it is written (no delivery record made, changed or removed, no
-- correction, no deletion) until its agent reopens it with a reason.
--
-- The state is five columns of the ration itself, so that every list that
-- reads a ration reads its state with it; each close and each reopen (with
-- its reason) is an update of the row, and so an entry of the change record
-- with the fields before and after: the record is the history of the state,
-- and no table of events repeats it.
--
-- One trigger function guards every table whose rows name a ration in
-- ration_id, and the rations themselves; the refusal is the same everywhere,
-- and the same as the built-in backend's (server/src/RationLock.h):
-- raise_exception (P0001) with the message 'ration is closed'. A table
-- added later that names a ration is guarded by one line:
--   create trigger refuse_write_of_closed_ration before insert or update or delete on public.<table>
--     for each row execute function public.refuse_write_of_closed_ration();

alter table public.rations
  add column closed_at timestamptz,
  add column closed_by uuid,
  add column reopened_at timestamptz,
  add column reopened_by uuid,
  add column reopen_reason text;

-- Runs with its owner's rights to see whether the ration's account still
-- exists (an account deleted takes its rations with it, closed or not); it
-- counts only the caller's own rations, as row-level security shows them to
-- him, so that another agent's ration is refused as his and tells nothing.
create function public.refuse_write_of_closed_ration() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  named uuid[];
  state_changed boolean;
begin
  if tg_table_name = 'rations' then
    -- close_ration and reopen_ration name the ration whose state they write.
    if tg_op = 'UPDATE'
       and pg_catalog.current_setting('sunbulon.ration_state', true) = old.id::text then
      return new;
    end if;
    if tg_op = 'INSERT' then
      state_changed := new.closed_at is not null or new.closed_by is not null or new.reopened_at is not null
                       or new.reopened_by is not null or new.reopen_reason is not null;
    else
      if old.closed_at is not null and old.user_id = (select auth.uid())
         and exists (select 1 from auth.users u where u.id = old.user_id) then
        raise exception 'ration is closed' using errcode = 'P0001', hint = 'Reopen it with reopen_ration first.';
      end if;
      state_changed := tg_op = 'UPDATE' and (
        new.closed_at is distinct from old.closed_at or new.closed_by is distinct from old.closed_by
        or new.reopened_at is distinct from old.reopened_at or new.reopened_by is distinct from old.reopened_by
        or new.reopen_reason is distinct from old.reopen_reason);
    end if;
    if state_changed then
      raise exception 'a ration is closed and reopened through close_ration and reopen_ration alone'
        using errcode = '42501';
    end if;
    return coalesce(new, old);
  end if;

  if tg_op <> 'INSERT' then
    named := named || ((pg_catalog.to_jsonb(old) ->> 'ration_id')::uuid);
  end if;
  if tg_op <> 'DELETE' then
    named := named || ((pg_catalog.to_jsonb(new) ->> 'ration_id')::uuid);
  end if;
  if exists (
       select 1
         from public.rations r
        where r.id = any (named) and r.closed_at is not null and r.user_id = (select auth.uid())
          and exists (select 1 from auth.users u where u.id = r.user_id)) then
    raise exception 'ration is closed' using errcode = 'P0001', hint = 'Reopen it with reopen_ration first.';
  end if;
  return coalesce(new, old);
end;
$$;

revoke all on function public.refuse_write_of_closed_ration() from public, anon, authenticated;

create trigger refuse_write_of_closed_ration before update or delete or insert on public.rations
  for each row execute function public.refuse_write_of_closed_ration();
create trigger refuse_write_of_closed_ration before insert or update or delete on public.monthly_deliveries
  for each row execute function public.refuse_write_of_closed_ration();

-- Closes the caller's ration. Answers true (closed); a ration already closed
-- is refused as any write of it is.
create function public.close_ration(p_ration_id uuid)
returns boolean
language plpgsql
volatile
security invoker
set search_path = ''
as $$
declare
  state timestamptz;
begin
  if (select auth.uid()) is null then
    raise exception 'permission denied for function close_ration' using errcode = '42501';
  end if;
  select r.closed_at into state
    from public.rations r
   where r.id = p_ration_id and r.user_id = (select auth.uid())
     for update;
  if not found then
    raise exception 'ration not found' using errcode = 'P0002';
  end if;
  if state is not null then
    raise exception 'ration is closed' using errcode = 'P0001', hint = 'Reopen it with reopen_ration first.';
  end if;
  perform pg_catalog.set_config('sunbulon.ration_state', p_ration_id::text, true);
  update public.rations r
     set closed_at = pg_catalog.now(), closed_by = (select auth.uid())
   where r.id = p_ration_id;
  perform pg_catalog.set_config('sunbulon.ration_state', '', true);
  return true;
end;
$$;

-- Reopens the caller's closed ration for the reason given (blanks around it
-- dropped; none at all is refused). Answers false (open).
create function public.reopen_ration(p_ration_id uuid, p_reason text)
returns boolean
language plpgsql
volatile
security invoker
set search_path = ''
as $$
declare
  state timestamptz;
  reason text := pg_catalog.btrim(coalesce(p_reason, ''), E' \t\r\n');
begin
  if (select auth.uid()) is null then
    raise exception 'permission denied for function reopen_ration' using errcode = '42501';
  end if;
  if reason = '' then
    raise exception 'a reason is required to reopen a ration' using errcode = '22023';
  end if;
  select r.closed_at into state
    from public.rations r
   where r.id = p_ration_id and r.user_id = (select auth.uid())
     for update;
  if not found then
    raise exception 'ration not found' using errcode = 'P0002';
  end if;
  if state is null then
    raise exception 'ration is not closed' using errcode = 'P0001';
  end if;
  perform pg_catalog.set_config('sunbulon.ration_state', p_ration_id::text, true);
  update public.rations r
     set closed_at = null, closed_by = null, reopened_at = pg_catalog.now(), reopened_by = (select auth.uid()),
         reopen_reason = reason
   where r.id = p_ration_id;
  perform pg_catalog.set_config('sunbulon.ration_state', '', true);
  return false;
end;
$$;

revoke all on function public.close_ration(uuid) from public, anon;
grant execute on function public.close_ration(uuid) to authenticated, service_role;
revoke all on function public.reopen_ration(uuid, text) from public, anon;
grant execute on function public.reopen_ration(uuid, text) to authenticated, service_role;
