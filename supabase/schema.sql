-- Cloud synchronisation of VELLANORDA: one end-to-end encrypted plan bundle per user.
-- Run once in the SQL editor of your own project. The service only ever sees the encrypted device
-- sync file; row-level security lets each signed-in user read and write their own row and no other.

create table if not exists public.encrypted_vaults (
  user_id uuid primary key references auth.users (id) on delete cascade,
  ciphertext_bundle text not null check (octet_length(ciphertext_bundle) <= 33554432),
  device_label text not null default '' check (char_length(device_label) <= 80),
  updated_at timestamptz not null default now()
);

alter table public.encrypted_vaults enable row level security;
alter table public.encrypted_vaults force row level security;

revoke all on table public.encrypted_vaults from public, anon, authenticated;
grant select, insert, update on table public.encrypted_vaults to authenticated;

drop policy if exists "encrypted_vaults: read own row" on public.encrypted_vaults;
drop policy if exists "encrypted_vaults: insert own row" on public.encrypted_vaults;
drop policy if exists "encrypted_vaults: update own row" on public.encrypted_vaults;

create policy "encrypted_vaults: read own row" on public.encrypted_vaults
  for select to authenticated
  using ((select auth.uid()) = user_id);

create policy "encrypted_vaults: insert own row" on public.encrypted_vaults
  for insert to authenticated
  with check ((select auth.uid()) = user_id);

create policy "encrypted_vaults: update own row" on public.encrypted_vaults
  for update to authenticated
  using ((select auth.uid()) = user_id)
  with check ((select auth.uid()) = user_id);
