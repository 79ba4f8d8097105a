'use client';
// The activity page: the log of plan changes as a timeline by day, with filters, export and deletion.
import { useCallback, useEffect, useMemo, useState, type ComponentType } from 'react';
import {
  Archive, ArrowRight, Bot, CircleX, FileSearch, Landmark, Pencil, Plus, RotateCcw, ScanLine, Trash2, Undo2, Upload, type LucideProps,
} from 'lucide-react';
import {
  activityChannelName, clearActivity, defaultActivitySettings, exportActivityJson, listActivity, pruneActivity, readActivitySettings,
  writeActivitySettings, type ActivityEntry, type ActivitySettings,
} from '@/lib/activity';
import { formatAmount } from '@/lib/format';
import { tr } from '@/lib/i18n';
import { appVersion } from '@/lib/store';
import { PageHeader, Sheet } from '@/components/ui';
import { saveFile, saveResultMessage } from '@/platform/files';
import { usePlan } from '@/features/store';
import {
  activityBadge, activityCountLines, activityExportName, activityFieldLabel, activityHead, activityIcon, activityTime, changeValueText,
  defaultActivityFilters, groupActivityByDay, matchesActivity, sourceText, type ActivityArea, type ActivityFilters, type ActivityOrigin,
  type ActivityPeriod,
} from './view';
import './activity.css';

const icons: Record<string, ComponentType<LucideProps>> = {
  landmark: Landmark, 'file-search': FileSearch, 'scan-line': ScanLine, 'undo-2': Undo2, plus: Plus, pencil: Pencil,
  'trash-2': Trash2, upload: Upload, archive: Archive, 'rotate-ccw': RotateCcw,
};

const areas = (): [ActivityArea, string][] => [
  ['all', tr('Alle', 'All')],
  ['scans', 'Scans'],
  ['payments', tr('Zahlungen & Buchungen', 'Payments & bookings')],
  ['subscriptions', tr('Abos & Verträge', 'Subscriptions & contracts')],
  ['accounts', tr('Konten, Bargeld & Umbuchungen', 'Accounts, cash & transfers')],
  ['bank', tr('Bankverbindungen', 'Bank connections')],
  ['data', tr('Importe & Sicherungen', 'Imports & backups')],
];

const origins = (): [ActivityOrigin, string][] => [
  ['all', tr('Alle', 'All')],
  ['ai', tr('KI-Vorschläge und daraus Bestätigtes', 'AI suggestions and what was confirmed from them')],
  ['user', tr('Von dir', 'By you')],
];

const periods = (): [ActivityPeriod, string][] => [
  [0, tr('Gesamter Verlauf', 'Whole history')],
  [7, tr('Letzte 7 Tage', 'Last 7 days')],
  [30, tr('Letzte 30 Tage', 'Last 30 days')],
  [90, tr('Letzte 90 Tage', 'Last 90 days')],
];

const retentions = (): [ActivitySettings['retentionDays'], string][] => [
  [30, tr('30 Tage', '30 days')],
  [90, tr('90 Tage', '90 days')],
  [365, tr('1 Jahr', '1 year')],
  [0, tr('Bis ich lösche', 'Until I delete')],
];

function EntryLine({ entry, listed }: { entry: ActivityEntry; listed: ReadonlySet<string> }) {
  const { plan } = usePlan();
  const Icon = icons[activityIcon(entry)] ?? RotateCcw;
  const badge = activityBadge(entry, listed);
  const source = sourceText(entry.source);
  const counts = activityCountLines(entry.counts);
  const currency = plan.account.currency;
  return (
    <li className="act-entry" data-kind={entry.kind} data-actor={entry.actor}>
      <span className={`act-icon act-${entry.kind}`} aria-hidden>
        <Icon size={16} strokeWidth={1.9} />
      </span>
      <div className="act-body">
        <p className="act-head">
          <span className="act-title">{activityHead(entry)}</span>
          {entry.amountCents !== null && entry.kind !== 'update' ? <span className="act-amount">{formatAmount(entry.amountCents, currency)}</span> : null}
        </p>
        <p className="act-meta">
          <time dateTime={entry.at}>{activityTime(entry.at)}</time>
          {source ? <span>{source}</span> : null}
          <span className={`act-badge ${badge.tone}`}>
            {badge.tone === 'warn' ? <CircleX size={13} strokeWidth={2} aria-hidden /> : null}
            {badge.tone === 'ai' ? <Bot size={13} strokeWidth={2} aria-hidden /> : null}
            {badge.text}
          </span>
        </p>
        {entry.changes.length > 0 ? (
          <ul className="act-changes" aria-label={tr('Änderungen', 'Changes')}>
            {entry.changes.map((change, i) => (
              <li key={`${change.field}-${i}`}>
                <span className="act-field">{activityFieldLabel(change.field)}</span>
                <s>{changeValueText(change.field, change.before, plan, currency)}</s>
                <ArrowRight size={13} strokeWidth={2} role="img" aria-label={tr('wird zu', 'becomes')} />
                <span>{changeValueText(change.field, change.after, plan, currency)}</span>
              </li>
            ))}
          </ul>
        ) : null}
        {counts.length > 0 ? (
          <ul className="act-counts" aria-label={tr('Umfang', 'Scope')}>
            {counts.map((line) => (
              <li key={line.key}><span className="act-field">{line.label}</span> {line.text}</li>
            ))}
          </ul>
        ) : null}
      </div>
    </li>
  );
}

export function ActivityLog() {
  const [entries, setEntries] = useState<ActivityEntry[] | null>(null);
  const [settings, setSettings] = useState<ActivitySettings>(defaultActivitySettings);
  const [filters, setFilters] = useState<ActivityFilters>(defaultActivityFilters);
  const [status, setStatus] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);

  const reload = useCallback(async () => {
    setEntries(await listActivity());
  }, []);

  useEffect(() => {
    document.title = `${tr('Aktivitätsprotokoll', 'Activity log')} · VELLANORDA`;
    let live = true;
    const refresh = () => {
      void listActivity().then((list) => {
        if (live) setEntries(list);
      });
    };
    void pruneActivity().then(() => {
      if (live) setSettings(readActivitySettings());
      refresh();
    });
    window.addEventListener(activityChannelName, refresh);
    let channel: BroadcastChannel | null = null;
    try {
      channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(activityChannelName) : null;
      if (channel) channel.onmessage = refresh;
    } catch {
      channel = null;
    }
    return () => {
      live = false;
      window.removeEventListener(activityChannelName, refresh);
      channel?.close();
    };
  }, []);

  const change = (next: Partial<ActivitySettings>) => {
    const merged = { ...settings, ...next };
    setSettings(merged);
    writeActivitySettings(merged);
    if (next.retentionDays !== undefined) void pruneActivity().then(reload);
  };

  const exportLog = async () => {
    try {
      const now = new Date();
      const result = await saveFile(activityExportName(now), await exportActivityJson(appVersion, now), 'application/json');
      setStatus(saveResultMessage(result, tr('Protokoll', 'Log')));
    } catch (error) {
      setStatus(typeof error === 'string' ? error : tr('Der Export ist fehlgeschlagen. Bitte versuche es erneut.', 'The export failed. Please try again.'));
    }
  };

  const deleteLog = async () => {
    setConfirming(false);
    let done: boolean;
    try {
      done = await clearActivity();
    } catch {
      done = false;
    }
    setStatus(done ? tr('Protokoll gelöscht.', 'Log deleted.') : tr('Löschen fehlgeschlagen.', 'Deleting failed.'));
    await reload();
  };

  const shown = useMemo(() => {
    if (!entries) return [];
    const now = new Date();
    return groupActivityByDay(entries.filter((entry) => matchesActivity(entry, filters, now)));
  }, [entries, filters]);
  const listed = useMemo(() => new Set((entries ?? []).map((entry) => entry.id)), [entries]);
  const count = entries?.length ?? 0;

  return (
    <div className="act-page">
      <PageHeader
        title={tr('Aktivitätsprotokoll', 'Activity log')}
        text={tr('Was sich in deinem Plan geändert hat, wann und woher.', 'What changed in your plan, when and from where.')}
      />
      <section className="rec-card act-controls" aria-label={tr('Suche und Filter', 'Search and filter')}>
        <label className="rec-field">
          <span className="rec-field-label">{tr('Suchen', 'Search')}</span>
          <input
            type="search"
            value={filters.search}
            placeholder={tr('z. B. Café, Abo, 12,99 €', 'e.g. café, subscription, €12.99')}
            onChange={(event) => setFilters({ ...filters, search: event.target.value })}
          />
        </label>
        <div className="act-filter">
          <span className="rec-field-label" id="act-area-label">{tr('Bereich', 'Area')}</span>
          <div role="group" aria-labelledby="act-area-label" className="ws-chips">
            {areas().map(([key, label]) => (
              <button key={key} type="button" className="ws-chip" aria-pressed={filters.area === key} onClick={() => setFilters({ ...filters, area: key })}>
                {label}
              </button>
            ))}
          </div>
        </div>
        <div className="act-selects">
          <label className="rec-field">
            <span className="rec-field-label">{tr('Herkunft', 'Source')}</span>
            <select value={filters.origin} onChange={(event) => setFilters({ ...filters, origin: event.target.value as ActivityOrigin })}>
              {origins().map(([key, label]) => <option key={key} value={key}>{label}</option>)}
            </select>
          </label>
          <label className="rec-field">
            <span className="rec-field-label">{tr('Zeitraum', 'Period')}</span>
            <select value={filters.period} onChange={(event) => setFilters({ ...filters, period: Number(event.target.value) as ActivityPeriod })}>
              {periods().map(([key, label]) => <option key={key} value={key}>{label}</option>)}
            </select>
          </label>
        </div>
      </section>

      <section className="act-timeline" aria-label={tr('Einträge', 'Entries')} aria-busy={entries === null}>
        {entries === null ? (
          <p className="act-empty" role="status">{tr('Lade Protokoll …', 'Loading log …')}</p>
        ) : shown.length === 0 ? (
          <p className="act-empty">
            {count > 0
              ? tr('Keine Einträge für diese Auswahl.', 'No entries for this selection.')
              : settings.enabled
                ? tr('Noch keine Aktivitäten. Änderungen an deinem Plan erscheinen hier.', 'No activity yet. Changes to your plan appear here.')
                : tr('Das Protokoll ist ausgeschaltet.', 'The log is turned off.')}
          </p>
        ) : (
          shown.map((day) => (
            <section key={day.date} className="act-day" aria-labelledby={`act-day-${day.date}`}>
              <h2 id={`act-day-${day.date}`}>{day.title}</h2>
              <ul className="act-list">
                {day.entries.map((entry) => <EntryLine key={entry.id} entry={entry} listed={listed} />)}
              </ul>
            </section>
          ))
        )}
      </section>

      <section className="rec-card act-privacy" aria-labelledby="act-privacy">
        <h2 id="act-privacy">{tr('Datenschutz & Aufbewahrung', 'Privacy & retention')}</h2>
        <p className="muted">
          {tr(
            'Das Protokoll liegt nur auf diesem Gerät, getrennt von deinem Finanzplan. Es enthält nie API-Schlüssel, Belegtexte, Fotos, Verwendungszwecke oder KI-Anfragen – nur Art, Zeitpunkt, Betrag und die geänderten Felder. Bedienklicks werden nicht aufgezeichnet.',
            'The log stays on this device only, apart from your financial plan. It never holds API keys, receipt texts, photos, payment references or AI requests – only the kind, time, amount and changed fields. Clicks are not recorded.',
          )}
        </p>
        <label className="act-tick">
          <input type="checkbox" checked={settings.enabled} onChange={(event) => change({ enabled: event.target.checked })} />
          <span>
            <strong>{tr('Protokoll führen', 'Keep a log')}</strong>
            <span className="muted">{tr('Ausgeschaltet werden neue Änderungen nicht mehr nachvollziehbar.', 'When off, new changes can no longer be traced.')}</span>
          </span>
        </label>
        <label className="act-tick">
          <input type="checkbox" checked={settings.labels} onChange={(event) => change({ labels: event.target.checked })} />
          <span>
            <strong>{tr('Bezeichnungen speichern', 'Save names')}</strong>
            <span className="muted">
              {tr('Händler, Titel und Namen kurz mitschreiben. Aus: nur Art, Betrag und Datum.', 'Note merchants, titles and names briefly. Off: only kind, amount and date.')}
            </span>
          </span>
        </label>
        <label className="rec-field act-retention">
          <span className="rec-field-label">{tr('Aufbewahren', 'Keep for')}</span>
          <select
            value={settings.retentionDays}
            onChange={(event) => change({ retentionDays: Number(event.target.value) as ActivitySettings['retentionDays'] })}
          >
            {retentions().map(([days, label]) => <option key={days} value={days}>{label}</option>)}
          </select>
        </label>
        <div className="settings-actions act-actions">
          <button type="button" className="button" onClick={() => void exportLog()}>{tr('Protokoll exportieren', 'Export log')}</button>
          <button type="button" className="button danger" disabled={count === 0} onClick={() => setConfirming(true)}>
            {tr('Protokoll löschen', 'Delete log')}
          </button>
        </div>
        {status ? <p className="act-status" role="status">{status}</p> : null}
      </section>

      {confirming ? (
        <Sheet title={tr('Protokoll löschen?', 'Delete log?')} close={() => setConfirming(false)}>
          <p>
            {tr(
              `Alle ${count} Einträge werden von diesem Gerät gelöscht. Dein Finanzplan und deine Wiederherstellungspunkte bleiben unverändert. Das lässt sich nicht rückgängig machen.`,
              `All ${count} entries will be deleted from this device. Your financial plan and your restore points stay unchanged. This cannot be undone.`,
            )}
          </p>
          <div className="rec-actions">
            <span className="rec-actions-spacer" />
            <button type="button" className="button ghost" onClick={() => setConfirming(false)}>{tr('Abbrechen', 'Cancel')}</button>
            <button type="button" className="button danger" onClick={() => void deleteLog()}>{tr('Endgültig löschen', 'Delete permanently')}</button>
          </div>
        </Sheet>
      ) : null}
    </div>
  );
}
