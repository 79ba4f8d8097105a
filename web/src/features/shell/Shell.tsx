'use client';
import Link from 'next/link';
import { usePathname } from 'next/navigation';
import {
  ChevronRight, Ellipsis, LockKeyhole, Menu, MessageCircleQuestion, Plus, Search, Wrench, UserRound, Wallet,
} from 'lucide-react';
import { createContext, Fragment, useContext, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { usePlan } from '@/features/store';
import { useAuth } from '@/features/auth/AuthGate';
import { UpdateBar } from '@/features/updates';
import { useMotionAllowed } from '@/features/theme/motion';
import { isRouteVisible } from '@/features/workspace/layout';
import { setAppMode, useAppMode, useWorkspaceLayout } from '@/features/workspace/store';
import type { ShellOverlays } from '@/components/overlays';
import { Modal } from '@/components/ui/Modal';
import { ProductMark } from '@/components/ui/ProductMark';
import { tr } from '@/lib/i18n';
import { activeRouteKey, formatDay, navGroups, navLabel, pageLabel, pageTitle, routePath, type RouteKey } from './routes';
import { hotkeyAction } from './hotkeys';
import { BackgroundTasks } from './BackgroundTasks';
import { routeIcons } from './routeIcons';
import { RecoveryPanel } from './RecoveryPanel';

export { routeIcons };


/** Starts fetching a route's page code; the frame calls it when the pointer or focus reaches a link. */
type PreloadRoute = (key: RouteKey) => void;
const PreloadContext = createContext<PreloadRoute>(() => {});

function NavItem({ routeKey, active, onNavigate, compact }: { routeKey: RouteKey; active: RouteKey | null; onNavigate?: () => void; compact?: boolean }) {
  const Icon = routeIcons[routeKey];
  const selected = routeKey === active;
  const label = navLabel(routeKey);
  const preload = useContext(PreloadContext);
  const early = () => preload(routeKey);
  return (
    <Link href={routePath(routeKey)} className={selected ? 'nav-item selected' : 'nav-item'} aria-current={selected ? 'page' : undefined}
      title={label} onClick={onNavigate} data-route={routeKey} onPointerEnter={early} onFocus={early} onTouchStart={early}>
      <Icon size={compact ? 20 : 18} strokeWidth={1.65} aria-hidden />
      <span className="nav-label">{label}</span>
    </Link>
  );
}

function NavGroups({ active, onNavigate }: { active: RouteKey | null; onNavigate?: () => void }) {
  const mode = useAppMode();
  return (
    <>
      {navGroups.map((group, i) => {
        const keys = group.keys.filter((k) => isRouteVisible(k, mode) || k === active);
        if (keys.length === 0) return null;
        return (
          <div className="nav-group" key={group.heading ?? `g${i}`}>
            {group.heading ? <div className="nav-heading" role="presentation">{navLabel(group.heading)}</div> : null}
            {keys.map((k) => <NavItem key={k} routeKey={k} active={active} onNavigate={onNavigate} />)}
          </div>
        );
      })}
      {mode === 'simple' ? (
        <button type="button" className="nav-item" onClick={() => setAppMode('full')}
          title={tr('Simulator, Stress Lab, Scanner, KostenKompass und Protokoll in der Navigation zeigen', 'Show simulator, stress lab, scanner, cost compass and log in the navigation')}>
          <Wrench size={18} strokeWidth={1.65} aria-hidden />
          <span className="nav-label">{tr('Alle Werkzeuge', 'All tools')}</span>
        </button>
      ) : null}
    </>
  );
}

/** The bank connection, the activity log and the settings: the places at the end of the navigation. */
function NavEnd({ active, onNavigate }: { active: RouteKey | null; onNavigate?: () => void }) {
  const mode = useAppMode();
  const keys = (['banks', 'activity', 'settings'] as const).filter((k) => isRouteVisible(k, mode) || k === active);
  return <>{keys.map((k) => <NavItem key={k} routeKey={k} active={active} onNavigate={onNavigate} />)}</>;
}

/** Measures the selected item of the sidebar navigation for the sliding indicator. */
function useSlidingIndicator(navRef: React.RefObject<HTMLElement | null>, active: RouteKey | null, allowed: boolean) {
  useLayoutEffect(() => {
    const nav = navRef.current;
    if (!nav) return;
    const measure = () => {
      const item = nav.querySelector<HTMLElement>('.nav-item.selected');
      if (!allowed || !item || item.offsetParent === null) { nav.removeAttribute('data-indicator'); return false; }
      const box = nav.getBoundingClientRect();
      const r = item.getBoundingClientRect();
      nav.style.setProperty('--ind-x', `${r.left - box.left - nav.clientLeft + nav.scrollLeft}px`);
      nav.style.setProperty('--ind-y', `${r.top - box.top - nav.clientTop + nav.scrollTop}px`);
      nav.style.setProperty('--ind-w', `${r.width}px`);
      nav.style.setProperty('--ind-h', `${r.height}px`);
      return true;
    };
    if (!nav.hasAttribute('data-indicator')) { if (measure()) nav.setAttribute('data-indicator', 'jump'); }
    else if (measure()) nav.setAttribute('data-indicator', 'slide');
    let first = true;
    let frame = 0;
    const observer = new ResizeObserver(() => {
      if (first) { first = false; return; }
      nav.setAttribute('data-indicator', 'jump');
      if (measure()) frame = requestAnimationFrame(() => nav.setAttribute('data-indicator', 'slide'));
    });
    observer.observe(nav);
    return () => { observer.disconnect(); cancelAnimationFrame(frame); };
  }, [navRef, active, allowed]);
}

/** Card glow position. */
function useAmbient(allowed: boolean) {
  useEffect(() => {
    const root = document.documentElement;
    if (allowed) root.setAttribute('data-motion-ok', '');
    else root.removeAttribute('data-motion-ok');
    let frame = 0;
    let last: PointerEvent | null = null;
    const onMove = (event: PointerEvent) => {
      if (event.pointerType !== 'mouse') return;
      last = event;
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        const e = last;
        if (!e) return;
        const card = (e.target as Element | null)?.closest?.('.card, .rec-card') as HTMLElement | null;
        if (!card) return;
        const r = card.getBoundingClientRect();
        card.style.setProperty('--mx', `${Math.round(e.clientX - r.left)}px`);
        card.style.setProperty('--my', `${Math.round(e.clientY - r.top)}px`);
      });
    };
    if (allowed) window.addEventListener('pointermove', onMove, { passive: true });
    return () => {
      window.removeEventListener('pointermove', onMove);
      cancelAnimationFrame(frame);
    };
  }, [allowed]);
}

export interface ShellProps {
  children: ReactNode;
  /** The features that fill the frame's places. */
  overlays?: ShellOverlays;
  /** Fetches a route's page code ahead of the navigation. */
  preloadRoute?: PreloadRoute;
}

const noCapture = () => null;
const noPreload: PreloadRoute = () => {};
const noOverlays: ShellOverlays = {};

/** The application frame around every page. */
export function Shell({ children, overlays = noOverlays, preloadRoute = noPreload }: ShellProps) {
  const capture = overlays.quickCapture;
  const frame = <PreloadContext.Provider value={preloadRoute}><Frame overlays={overlays}>{children}</Frame></PreloadContext.Provider>;
  return capture ? <capture.Provider>{frame}</capture.Provider> : frame;
}

function Frame({ children, overlays }: { children: ReactNode; overlays: ShellOverlays }) {
  const { CommandPalette, AskAssistant } = overlays;
  const useCaptureOpener = overlays.quickCapture?.useOpen ?? noCapture;
  const openCapture = useCaptureOpener();
  const pathname = usePathname();
  const active = activeRouteKey(pathname);
  const { plan, ready, error } = usePlan();
  const auth = useAuth();
  const motion = useMotionAllowed();
  useWorkspaceLayout();
  const navRef = useRef<HTMLElement>(null);
  const [navOpen, setNavOpen] = useState(false);
  const [addOpen, setAddOpen] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [askOpen, setAskOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const hasPalette = !!CommandPalette;
  useSlidingIndicator(navRef, active, motion);
  useAmbient(motion);
  // Every page gets its own title in the current language (the frame is drawn anew when it changes).
  useEffect(() => { document.title = pageTitle(pathname); }, [pathname]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const el = document.activeElement as HTMLElement | null;
      const action = hotkeyAction(event, el?.tagName, !!el?.isContentEditable);
      if (action === 'palette' && hasPalette) { event.preventDefault(); setPaletteOpen((v) => !v); }
      if (action === 'help') { event.preventDefault(); setHelpOpen((v) => !v); }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [hasPalette]);

  const shortcuts: [string, string][] = [
    ...(hasPalette ? [[tr('Strg + K (bzw. ⌘ + K)', 'Ctrl + K (or ⌘ + K)'), tr('Globale Suche & Befehle (Command Palette)', 'Search & commands (command palette)')] as [string, string]] : []),
    ...(openCapture ? [['Alt + E', tr('Schnellerfassung (Text, Sprache oder Beleg)', 'Quick add (text, voice or receipt)')] as [string, string]] : []),
    ['?', tr('Diese Tastenkürzel-Hilfe öffnen oder schließen', 'Open or close this shortcut help')],
    ['Esc', tr('Aktiven Dialog oder Suche schließen', 'Close the active dialog or search')],
  ];

  const profileName = !ready ? tr('Lokales Profil', 'Local profile')
    : auth.displayName || (plan.isDemo ? tr('Demo-Profil', 'Demo profile') : tr('Mein Profil', 'My profile'));
  const initials = profileName.split(/\s+/).map((w) => w[0]).join('').slice(0, 2).toUpperCase();
  const planDate = ready ? formatDay(plan.account.balanceAsOfDate, { day: 'numeric', month: 'short', year: 'numeric' }) : '…';

  return (
    <div className="app-frame">
      <a className="skip-link" href="#main" onClick={(e) => { e.preventDefault(); document.getElementById('main')?.focus(); }}>
        {tr('Zum Inhalt', 'Skip to content')}
      </a>
      <aside className="sidebar">
        <Link href="/dashboard/" className="brand" aria-label={tr('VELLANORDA – Übersicht', 'VELLANORDA – Overview')}>
          <ProductMark size={22} />
          <span className="brand-word">VELLANORDA</span>
        </Link>
        <nav ref={navRef} className="nav-main" aria-label={tr('Hauptnavigation', 'Main navigation')}>
          <NavGroups active={active} />
        </nav>
        <div className="sidebar-end">
          <NavEnd active={active} />
          {auth.enabled ? (
            <button type="button" className="nav-item" onClick={auth.lockNow} title={tr('VELLANORDA jetzt sperren', 'Lock VELLANORDA now')}>
              <LockKeyhole size={18} strokeWidth={1.65} aria-hidden />
              <span className="nav-label">{tr('Jetzt sperren', 'Lock now')}</span>
            </button>
          ) : (
            <Link href="/login/" className="nav-item" title={tr('Lokale Anmeldung & AES-256-Verschlüsselung einrichten', 'Set up local sign-in & AES-256 encryption')}>
              <UserRound size={18} strokeWidth={1.65} aria-hidden />
              <span className="nav-label">{tr('Anmeldung', 'Sign-in')}</span>
            </Link>
          )}
          <div className="profile">
            <span className="avatar" aria-hidden>{initials || 'V'}</span>
            <span className="profile-text">
              <span className="profile-name">{profileName}</span>
              <span className="profile-sub"><LockKeyhole size={11} aria-hidden />{auth.enabled ? tr('AES-256 verschlüsselt', 'AES-256 encrypted') : tr('Lokal gespeichert', 'Stored locally')}</span>
            </span>
          </div>
        </div>
      </aside>

      <div className="workspace">
        <header className="topbar">
          <nav className="breadcrumb" aria-label={tr('Seitenpfad', 'Breadcrumb')}>
            <ol>
              <li>VELLANORDA</li>
              <li aria-hidden><ChevronRight size={14} /></li>
              <li aria-current="page">{pageLabel(pathname)}</li>
            </ol>
          </nav>
          <div className="topbar-mobile">
            <button type="button" className="icon-button" aria-label={tr('Menü öffnen', 'Open menu')} onClick={() => setNavOpen(true)}><Menu size={19} aria-hidden /></button>
            <Link href="/dashboard/" className="brand" style={{ padding: 0 }} aria-label={tr('VELLANORDA – Übersicht', 'VELLANORDA – Overview')}>
              <ProductMark size={20} /><span className="brand-word">VELLANORDA</span>
            </Link>
          </div>
          <div className="topbar-meta">
            {hasPalette ? (
              <button type="button" className="search-trigger" onClick={() => setPaletteOpen((v) => !v)} title={tr('Globale Suche & Befehle (Strg+K)', 'Search & commands (Ctrl+K)')}>
                <Search size={15} aria-hidden /><span className="search-label">{tr('Suche', 'Search')}</span><kbd>{tr('Strg+K', 'Ctrl+K')}</kbd>
              </button>
            ) : null}
            {AskAssistant ? (
              <button type="button" className="button small ghost" onClick={() => setAskOpen(true)}
                title={tr('Frag VELLANORDA – Fragen zu deinem Geld', 'Ask VELLANORDA about your money (German)')}>
                {/* The visible label starts the accessible name, which goes on to the assistant's name. */}
                <MessageCircleQuestion size={15} aria-hidden /><span className="search-label">{tr('Fragen', 'Ask')}</span>
                <span className="visually-hidden">{tr(' – Frag VELLANORDA', ' – Ask VELLANORDA')}</span>
              </button>
            ) : null}
            {openCapture ? (
              <button type="button" className="button small primary capture-button" onClick={openCapture} title={tr('Erfassen (Alt+E)', 'Add (Alt+E)')}>
                <Plus size={15} aria-hidden />{tr('Erfassen', 'Add')}
              </button>
            ) : null}
            {ready && plan.isDemo ? <Link className="meta-chip demo" href="/settings/?setup=1">{tr('Demo-Modus', 'Demo mode')}</Link> : null}
            <span className="meta-chip plan-date" data-testid="plan-date"><Wallet size={13} aria-hidden />{tr('Planstand', 'Plan as of')} {planDate}</span>
          </div>
        </header>
        <div className="fluid-backdrop" aria-hidden />
        <main id="main" tabIndex={-1}>
          <UpdateBar />
          {error ? (
            <div className="error-banner" role="alert">
              <span style={{ flex: 1 }}>{error}</span>
              {!ready ? <button type="button" className="button small" onClick={() => window.location.reload()}>{tr('Erneut öffnen', 'Open again')}</button> : null}
            </div>
          ) : null}
          {!ready && error ? <RecoveryPanel /> : null}
          {ready ? <div className="vn-route-stage" key={active ?? pathname}>{children}</div>
            : !error ? <p className="busy" role="status">{tr('Finanzplan wird geöffnet …', 'Opening your plan …')}</p> : null}
        </main>
      </div>

      <nav className="bottom-nav" aria-label={tr('Mobile Hauptnavigation', 'Mobile navigation')}>
        <NavItem routeKey="dashboard" active={active} compact />
        <NavItem routeKey="future" active={active} compact />
        <button type="button" className="bottom-add" aria-label={tr('Hinzufügen', 'Add')} onClick={() => setAddOpen(true)}><Plus size={22} aria-hidden /></button>
        <NavItem routeKey="payments" active={active} compact />
        <button type="button" className={active === null || active === 'dashboard' || active === 'future' || active === 'payments' ? 'nav-item' : 'nav-item selected'} onClick={() => setNavOpen(true)}>
          <Ellipsis size={20} strokeWidth={1.65} aria-hidden /><span className="nav-label">{tr('Mehr', 'More')}</span>
        </button>
      </nav>

      {CommandPalette ? <CommandPalette open={paletteOpen} onClose={() => setPaletteOpen(false)} /> : null}
      {AskAssistant && ready ? <AskAssistant open={askOpen} onClose={() => setAskOpen(false)} /> : null}
      <BackgroundTasks />
      <Modal open={helpOpen} onClose={() => setHelpOpen(false)} title={tr('Tastenkürzel', 'Keyboard shortcuts')}
        description={tr('Schnellsteuerung für Desktop und Tastatur.', 'Quick control for desktop and keyboard.')}>
        <dl className="shortcut-list">
          {shortcuts.map(([keys, text]) => <Fragment key={keys}><dt><kbd>{keys}</kbd></dt><dd>{text}</dd></Fragment>)}
        </dl>
      </Modal>
      <Modal open={navOpen} onClose={() => setNavOpen(false)} title="Navigation">
        <nav className="sheet-nav" aria-label="Navigation">
          <NavGroups active={active} onNavigate={() => setNavOpen(false)} />
          <NavEnd active={active} onNavigate={() => setNavOpen(false)} />
        </nav>
      </Modal>
      <Modal open={addOpen} onClose={() => setAddOpen(false)} title={tr('Hinzufügen', 'Add')}>
        {openCapture ? (
          <>
            <button type="button" className="button primary" style={{ width: '100%' }} onClick={() => { setAddOpen(false); openCapture(); }}>
              <Plus size={16} aria-hidden />{tr('Erfassen', 'Add')}
            </button>
            <p className="muted" style={{ fontSize: '0.85rem', marginTop: 10 }}>{tr('Sprechen, schreiben oder Beleg – z. B. „2,30 Euro Kaffee bar bezahlt“', 'Speak, type or scan a receipt – input is understood in German, e.g. „2,30 Euro Kaffee bar bezahlt“')}</p>
          </>
        ) : null}
        <div className="sheet-links">
          <Link className="button" href="/payments/?new=1" onClick={() => setAddOpen(false)}>{tr('Zahlung', 'Payment')}</Link>
          <Link className="button" href="/subscriptions/?new=1" onClick={() => setAddOpen(false)}>{tr('Abonnement', 'Subscription')}</Link>
          <Link className="button" href="/goals/?new=1" onClick={() => setAddOpen(false)}>{tr('Sparziel', 'Savings goal')}</Link>
          <Link className="button" href="/future/?new=1" onClick={() => setAddOpen(false)}>Simulation</Link>
        </div>
      </Modal>
    </div>
  );
}
