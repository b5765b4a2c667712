-- The seven tables of the application, with their keys, defaults and indexes.
--
-- Identifiers are uuid generated here; the REST interface sends them as text,
-- which is what the application reads. Every row of an agent hangs off his
-- account in auth.users, so deleting the account (the delete-user function)
-- removes all his data in the same transaction through the cascades below.
--
-- JSON columns use json, not jsonb: json stores the text as it was sent and
-- gives it back unchanged. The application shows the materials of a ration,
-- the quantities received and the materials handed over in the order in which
-- they were written, and prints 50 and 50.0 differently; jsonb would sort the
-- keys (by length, then bytes) and rewrite some numbers (1e2 becomes 100),
-- while json gives back the very text that was stored. The one procedure
-- that looks inside them only counts object keys, which json does as well.
-- Columns whose readers have a value for null (the JSON maps and lists, the
-- debt) accept null. Owner, dates and status do not: the lists filter on them,
-- and a family without a status would drop out of lists that read it as active.

-- Contractors come first: families refer to them.
create table public.contractors (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null,
  created_at timestamptz not null default now(),
  -- Target of the families' link below, which also carries the owner.
  unique (id, user_id)
);

create table public.subscribers (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  "headOfHouseholdName" text,
  phone text,
  "rationCardNumber" text,
  "familyMembers" json default '[]'::json,
  status text not null default 'active'
    check (status in ('active', 'suspended', 'inactive')),
  notes text,
  debt_amount numeric default 0,
  debt_notes text,
  contractor_id uuid,
  "createdAt" timestamptz not null default now(),
  -- The link carries the owner too, so a family can only be linked to a
  -- contractor of the same agent. Deleting the contractor unlinks its families
  -- (only contractor_id is cleared, the owner stays).
  foreign key (contractor_id, user_id)
    references public.contractors (id, user_id)
    on delete set null (contractor_id)
);

create table public.items (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text,
  "adultQuota" numeric,
  "childQuota" numeric,
  unit text,
  created_at timestamptz not null default now()
);

create table public.rations (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  "rationNumber" text,
  -- A local date-time without zone, as the agent's computer wrote it; stored as
  -- a timestamp so month ranges compare as times, not as text.
  "rationDate" timestamp not null,
  "yearMonth" text not null,
  "itemQuantities" json default '{}'::json,
  items_snapshot json default '{}'::json,
  subscribers_snapshot json default '[]'::json,
  created_at timestamptz not null default now()
);

-- One row per family and ration. The application deletes a ration's rows itself
-- before the ration; the cascades are what removes them when an account goes,
-- and they keep a delivery written concurrently with a ration deletion from
-- blocking it.
create table public.monthly_deliveries (
  id uuid primary key default gen_random_uuid(),
  subscriber_id uuid not null references public.subscribers (id) on delete cascade,
  ration_id uuid not null references public.rations (id) on delete cascade,
  "yearMonth" text,
  "deliveredItems" json default '{}'::json,
  created_at timestamptz not null default now(),
  -- Every write is an upsert on this pair.
  unique (subscriber_id, ration_id)
);

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  full_name text,
  phone_number text,
  agency_number text,
  address text,
  has_seen_setup_dialog boolean not null default false
);

create table public.notifications (
  id uuid primary key default gen_random_uuid(),
  title text,
  message text,
  created_at timestamptz not null default now()
);

-- Indexes for the filters and orders the application asks for.
-- Families: the agent's list sorted by name, its status filters, a contractor's families.
create index subscribers_user_name_idx on public.subscribers (user_id, "headOfHouseholdName");
create index subscribers_contractor_idx on public.subscribers (contractor_id) where contractor_id is not null;
-- Materials of an agent (live list).
create index items_user_idx on public.items (user_id, created_at);
-- Rations: the latest one (created_at desc), the ones of a month and the
-- contractor dialog (rationDate).
create index rations_user_created_idx on public.rations (user_id, created_at desc);
create index rations_user_date_idx on public.rations (user_id, "rationDate" desc);
-- Deliveries of a ration (details, archive, dashboard, ration deletion); the
-- unique key already serves lookups by family.
create index monthly_deliveries_ration_idx on public.monthly_deliveries (ration_id);
-- Contractors of an agent, newest first.
create index contractors_user_created_idx on public.contractors (user_id, created_at desc);
-- Notifications, newest first.
create index notifications_created_idx on public.notifications (created_at desc);
