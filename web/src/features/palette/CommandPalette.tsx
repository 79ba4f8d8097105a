'use client';
// The command palette: global search over actions, routes and the plan's first records.
import * as Dialog from '@radix-ui/react-dialog';
import { useRouter } from 'next/navigation';
import {
  ArrowRight, Briefcase, CalendarClock, LockKeyhole, Plus, Repeat, Search, Target, Wallet, X, type LucideIcon,
} from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { focusedElement, returnFocus } from '@/components/ui/focus';
import { tr } from '@/lib/i18n';
import { usePlan } from '@/features/store';
import { useAuth } from '@/features/auth/AuthGate';
import { useQuickCapture } from '@/features/capture/QuickCapture';
import { routeIcons } from '@/features/shell/routeIcons';
import type { OverlayProps } from '@/components/overlays';
import { filterPalette, paletteItems, type PaletteIcon, type PaletteItem } from './items';
import './palette.css';

const recordIcons: Record<Exclude<PaletteIcon, keyof typeof routeIcons>, LucideIcon> = {
  capture: Plus, payment: CalendarClock, subscription: Repeat, goal: Target, lock: LockKeyhole, account: Wallet, holding: Briefcase,
};

function iconOf(icon: PaletteIcon): LucideIcon {
  return icon in routeIcons ? routeIcons[icon as keyof typeof routeIcons] : recordIcons[icon as keyof typeof recordIcons];
}

export function CommandPalette({ open, onClose }: OverlayProps) {
  const { plan } = usePlan();
  const auth = useAuth();
  const openCapture = useQuickCapture();
  const router = useRouter();
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const listId = useId();
  const opener = useRef<HTMLElement | null>(null);
  const items = useMemo(() => paletteItems(plan, auth.enabled), [plan, auth.enabled]);
  const shown = useMemo(() => filterPalette(items, query), [items, query]);

  useEffect(() => {
    if (!open) return;
    // A fresh search on every opening.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setQuery('');
    setSelected(0);
    const frame = requestAnimationFrame(() => input.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [open]);

  useEffect(() => {
    list.current?.querySelector<HTMLElement>(`[data-index="${selected}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [selected]);

  const run = (item: PaletteItem | undefined) => {
    if (!item) return;
    onClose();
    const action = item.action;
    if (action.type === 'route') router.push(action.href);
    else if (action.type === 'capture') openCapture();
    else auth.lockNow();
  };

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (shown.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setSelected((s) => (s + step + shown.length) % shown.length);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      run(shown[selected]);
    }
  };

  const optionId = (i: number) => `${listId}-${i}`;
  return (
    <Dialog.Root open={open} onOpenChange={(next) => { if (!next) onClose(); }}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay palette-overlay" />
        <Dialog.Content className="palette" aria-describedby={undefined} onOpenAutoFocus={(e) => { opener.current = focusedElement(); e.preventDefault(); input.current?.focus(); }}
          onCloseAutoFocus={(e) => { e.preventDefault(); returnFocus(opener.current, e.target as Element); }}>
          <Dialog.Title className="visually-hidden">{tr('Globale Suche und Befehlspalette', 'Global search and command palette')}</Dialog.Title>
          <div className="palette-search">
            <Search size={17} aria-hidden />
            <input ref={input} type="text" role="combobox" aria-expanded="true" aria-controls={listId} aria-autocomplete="list"
              aria-activedescendant={shown.length > 0 ? optionId(selected) : undefined} aria-label={tr('Globale Suche', 'Global search')}
              placeholder={tr('Suche nach Konten, Zahlungen, Abos, Zielen oder Aktionen …', 'Search accounts, payments, subscriptions, goals or actions …')}
              value={query} autoComplete="off" spellCheck={false}
              onChange={(e) => { setQuery(e.target.value); setSelected(0); }} onKeyDown={onKey} />
            <Dialog.Close className="icon-button" aria-label={tr('Schließen', 'Close')} title={tr('Schließen', 'Close')}>
              <X size={17} aria-hidden />
            </Dialog.Close>
          </div>
          <ul ref={list} id={listId} className="palette-list" role="listbox" aria-label={tr('Suchergebnisse', 'Search results')}>
            {shown.map((item, i) => {
              const Icon = iconOf(item.icon);
              return (
                <li key={item.id} id={optionId(i)} role="option" aria-selected={i === selected} data-index={i}
                  className={i === selected ? 'palette-row selected' : 'palette-row'}
                  onMouseMove={() => { if (i !== selected) setSelected(i); }} onClick={() => run(item)}>
                  <span className="palette-icon" aria-hidden><Icon size={16} /></span>
                  <span className="palette-text">
                    <span className="palette-label">{item.label}</span>
                    <span className="palette-group">{item.group}</span>
                  </span>
                  {item.detail ? <span className="palette-detail">{item.detail}</span> : null}
                  <ArrowRight size={15} className="palette-arrow" aria-hidden />
                </li>
              );
            })}
          </ul>
          {shown.length === 0 ? <p className="palette-empty" role="status">{tr('Keine passenden Einträge gefunden.', 'No matching entries found.')}</p> : null}
          <div className="palette-foot" aria-hidden>
            <span><kbd>↑↓</kbd> {tr('Auswählen', 'Select')}</span>
            <span><kbd>↵</kbd> {tr('Öffnen', 'Open')}</span>
            <span><kbd>Esc</kbd> {tr('Schließen', 'Close')}</span>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
