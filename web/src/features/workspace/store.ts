'use client';
// Per-page stores of the workspace layout and the app mode, shared by every component that asks.
import { useSyncExternalStore } from 'react';
import {
  appModeKey, defaultWorkspace, layoutStorageKey, readWorkspace, writeWorkspace, type AppMode, type PlainLayout, type WorkspaceLayout,
} from './layout';

interface WorkspaceState { workspace: WorkspaceLayout; recovered: boolean; editing: boolean }

let state: WorkspaceState | null = null;
const listeners = new Set<() => void>();
const serverState: WorkspaceState = { workspace: defaultWorkspace(), recovered: false, editing: false };

function emit() { for (const l of [...listeners]) l(); }

export function applyFrameLayout(layout: Pick<PlainLayout, 'nav' | 'density'>): void {
  if (typeof document === 'undefined') return;
  document.documentElement.setAttribute('data-nav', layout.nav);
  document.documentElement.setAttribute('data-density', layout.density);
}

function current(): WorkspaceState {
  if (!state) {
    state = { ...readWorkspace(), editing: false };
    applyFrameLayout(state.workspace);
  }
  return state;
}

function set(next: WorkspaceState) {
  state = next;
  applyFrameLayout(next.workspace);
  emit();
}

function onStorage(event: StorageEvent) {
  if (event.key !== layoutStorageKey && event.key !== null) return;
  const read = readWorkspace();
  set({ ...read, editing: state?.editing ?? false });
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  if (listeners.size === 1) window.addEventListener('storage', onStorage);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) window.removeEventListener('storage', onStorage);
  };
}

export function saveWorkspace(workspace: WorkspaceLayout): boolean {
  const ok = writeWorkspace(workspace);
  set({ workspace, recovered: false, editing: false });
  return ok;
}

export function setEditing(editing: boolean): void {
  set({ ...current(), editing });
}

export function useWorkspaceLayout() {
  const s = useSyncExternalStore(subscribe, current, () => serverState);
  return { workspace: s.workspace, recovered: s.recovered, editing: s.editing, save: saveWorkspace, setEditing };
}

// ---- app mode ----

const modeListeners = new Set<() => void>();

function readMode(): AppMode | null {
  try {
    const v = window.localStorage.getItem(appModeKey);
    return v === 'simple' || v === 'full' ? v : null;
  } catch { return null; }
}

let memoryMode: AppMode | null | undefined;

function modeSnapshot(): AppMode | null {
  return memoryMode !== undefined ? memoryMode : readMode();
}

function subscribeMode(listener: () => void): () => void {
  modeListeners.add(listener);
  const onStorage = (e: StorageEvent) => { if (e.key === appModeKey || e.key === null) { memoryMode = undefined; listener(); } };
  window.addEventListener('storage', onStorage);
  return () => { modeListeners.delete(listener); window.removeEventListener('storage', onStorage); };
}

export function setAppMode(mode: AppMode): void {
  try { window.localStorage.setItem(appModeKey, mode); memoryMode = undefined; } catch { memoryMode = mode; }
  for (const l of [...modeListeners]) l();
}

export function useAppMode(): AppMode | null {
  return useSyncExternalStore(subscribeMode, modeSnapshot, () => null);
}
