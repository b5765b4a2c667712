-- The debt book: every change of a family's debt is an entry (a charge, a
-- payment, or the opening balance of a debt older than the book), and the
-- family's debt_amount is always its entries summed, openings and charges
-- less payments. Every screen and document keeps reading debt_amount.
--
-- Whatever writes debt_amount (the debt card's update of the family, an
-- import, a family added with a debt, any client of the table API) gets its
-- entry from a trigger on subscribers in the same transaction: the entry is
-- the difference between the new debt and what the entries sum to, read
-- after the row is locked, so two computers saving the debt card at once
-- each record what they changed against what the other left. A payment or a
-- charge from the debt book goes through add_debt_entry, which moves the
-- debt by the amount from what is stored (balance ± amount), so two payments
-- at once both count.
--
-- Nobody writes an entry through the table API; entries go with their
-- family. The built-in backend keeps the same book (server/src/DebtBook.h).

create table public.debt_entries (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  subscriber_id uuid not null,
  kind text not null check (kind in ('opening', 'charge', 'payment')),
  amount numeric not null check (amount > 0),
  balance_after numeric not null,
  entry_date date not null,
  note text,
  created_at timestamptz not null default pg_catalog.clock_timestamp(),
  actor_id uuid,
  installation_id text,
  foreign key (subscriber_id, user_id) references public.subscribers (id, user_id) on delete cascade
);
create index debt_entries_family on public.debt_entries (subscriber_id, created_at);
create index debt_entries_owner on public.debt_entries (user_id, created_at);

alter table public.debt_entries enable row level security;
create policy "agents read their own debt books" on public.debt_entries
  for select to authenticated using (user_id = (select auth.uid()));
revoke all on table public.debt_entries from public, anon, authenticated, service_role;
grant select on table public.debt_entries to authenticated, service_role;

-- The agent's day: Iraq's (UTC+3, no summer time).
create function public.debt_book_today() returns date
language sql stable
set search_path = ''
as $$ select (pg_catalog.now() at time zone 'Asia/Baghdad')::date $$;

-- The installation a request names in its header, or null.
create function public.debt_book_installation() returns text
language plpgsql stable
set search_path = ''
as $$
declare
  installation text := lower(nullif(current_setting('request.headers', true), '')::json ->> 'x-sunbulon-installation');
begin
  if installation !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    return null;
  end if;
  return installation;
end;
$$;

-- The entry that brings a family's book to its new debt. Runs after the row
-- is written (and so locked): the sum read here includes every entry a
-- concurrent writer committed before it.
create function public.debt_book_reconcile() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  summed numeric;
  entries bigint;
  difference numeric;
begin
  if tg_op = 'UPDATE' and new.debt_amount is not distinct from old.debt_amount then
    return null;
  end if;
  select coalesce(sum(case when e.kind = 'payment' then -e.amount else e.amount end), 0), count(*)
    into summed, entries
    from public.debt_entries e
   where e.subscriber_id = new.id;
  difference := coalesce(new.debt_amount, 0) - summed;
  if difference = 0 then
    return null;
  end if;
  insert into public.debt_entries (user_id, subscriber_id, kind, amount, balance_after, entry_date, actor_id,
                                   installation_id)
  values (new.user_id, new.id,
          case when difference < 0 then 'payment' when entries = 0 then 'opening' else 'charge' end,
          abs(difference), coalesce(new.debt_amount, 0), public.debt_book_today(), auth.uid(),
          public.debt_book_installation());
  return null;
end;
$$;

create trigger sync_debt_book after insert or update of debt_amount on public.subscribers
  for each row execute function public.debt_book_reconcile();

-- Entries are never changed; they are removed only with their family or
-- their account (whichever of the two cascades reaches them first).
create function public.debt_entries_refuse() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  if tg_op = 'DELETE' then
    if not exists (select 1 from public.subscribers s where s.id = old.subscriber_id)
       or not exists (select 1 from auth.users u where u.id = old.user_id) then
      return old;
    end if;
  end if;
  raise exception 'a debt book entry is never changed' using errcode = '42501';
end;
$$;
create trigger debt_entries_insert_only before update or delete on public.debt_entries
  for each row execute function public.debt_entries_refuse();

-- A payment or a charge from the debt book: the family's debt moves by
-- p_amount (> 0) from what is stored, under the family's row lock; p_date
-- null is today. Answers {"id": the entry, "balance_after": the new debt}.
create function public.add_debt_entry(p_subscriber_id uuid, p_kind text, p_amount numeric, p_date date,
                                      p_note text)
returns json
language plpgsql
volatile
security definer
set search_path = ''
as $$
declare
  stored numeric;
  owner uuid;
  balance numeric;
  entry uuid;
begin
  if auth.uid() is null then
    raise exception 'permission denied for function add_debt_entry' using errcode = '42501';
  end if;
  if p_kind is null or p_kind not in ('charge', 'payment') then
    raise exception 'p_kind must be ''charge'' or ''payment''' using errcode = '22023';
  end if;
  if p_amount is null or not (p_amount > 0) then
    raise exception 'p_amount must be greater than 0' using errcode = '22023';
  end if;
  select s.debt_amount, s.user_id into stored, owner
    from public.subscribers s
   where s.id = p_subscriber_id and s.user_id = auth.uid()
     for update;
  if not found then
    raise exception 'no such family' using errcode = 'P0002';
  end if;
  balance := coalesce(stored, 0) + case when p_kind = 'payment' then -p_amount else p_amount end;
  -- The book first: the trigger then finds the entries summing to the new debt.
  insert into public.debt_entries (user_id, subscriber_id, kind, amount, balance_after, entry_date, note,
                                   actor_id, installation_id)
  values (owner, p_subscriber_id, p_kind, p_amount, balance, coalesce(p_date, public.debt_book_today()), p_note,
          auth.uid(), public.debt_book_installation())
  returning id into entry;
  update public.subscribers set debt_amount = balance where id = p_subscriber_id;
  return pg_catalog.json_build_object('id', entry, 'balance_after', balance);
end;
$$;

-- Every family that already owes (or is owed) opens its book now.
insert into public.debt_entries (user_id, subscriber_id, kind, amount, balance_after, entry_date)
select s.user_id, s.id, case when s.debt_amount > 0 then 'opening' else 'payment' end, abs(s.debt_amount),
       s.debt_amount, public.debt_book_today()
  from public.subscribers s
 where s.debt_amount is not null and s.debt_amount <> 0;

-- In the change record (20270102000500_change_log.sql).
-- An entry is only ever inserted; its removal goes with its family, whose
-- deletion is the record's entry.
create trigger record_change after insert on public.debt_entries
  for each row execute function public.record_change();

revoke all on function public.debt_book_reconcile() from public, anon, authenticated, service_role;
revoke all on function public.debt_entries_refuse() from public, anon, authenticated, service_role;
revoke all on function public.debt_book_today() from public, anon;
revoke all on function public.debt_book_installation() from public, anon;
grant execute on function public.debt_book_today() to authenticated, service_role;
grant execute on function public.debt_book_installation() to authenticated, service_role;
revoke all on function public.add_debt_entry(uuid, text, numeric, date, text) from public, anon;
grant execute on function public.add_debt_entry(uuid, text, numeric, date, text) to authenticated, service_role;
