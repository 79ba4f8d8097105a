'use client';
// The notice panel: the forecast and budget alerts of the plan, the notification switch, and a
// dismiss button per alert.
import Link from 'next/link';
import { Bell, BellOff, Info, TriangleAlert, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import type { Projection } from '@/lib/balances';
import type { PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import type { Plan } from '@/lib/plan';
import { PagedList } from '@/components/ui';
import {
  canNotify, dismissAlert, dismissedIdsKey, isNotifyEnabled, queueNotifications, readIdList, setNotifyEnabled, subscribeNotifySettings,
} from './notify';
import { panelAlerts } from './anchor';
import type { Alert } from './rules';
import './alerts.css';

const severityPrefix = (severity: Alert['severity']): string =>
  severity === 'critical' ? tr('Dringend', 'Urgent') : severity === 'warning' ? tr('Achtung', 'Warning') : tr('Hinweis', 'Note');

export interface AlertRowProps {
  alert: Alert;
  onDismiss: (id: string) => void;
}

export function AlertRow({ alert, onDismiss }: AlertRowProps) {
  const Icon = alert.severity === 'info' ? Info : TriangleAlert;
  return (
    <li className="alert-row" data-severity={alert.severity}>
      <Icon className="alert-icon" size={18} strokeWidth={1.8} aria-hidden />
      <div className="alert-text">
        <Link href={alert.href} className="alert-title">
          <span className="visually-hidden">{severityPrefix(alert.severity)}: </span>{alert.title}
        </Link>
        <p className="alert-detail">{alert.detail}</p>
      </div>
      <button type="button" className="icon-button alert-dismiss" onClick={() => onDismiss(alert.id)}
        aria-label={tr(`Hinweis „${alert.title}“ ausblenden`, `Hide notice “${alert.title}”`)}
        title={tr('Ausblenden', 'Hide')}>
        <X size={16} aria-hidden />
      </button>
    </li>
  );
}

// The switch and the dismissed ids as one text snapshot, so the hook sees a stable value.
const settingsSnapshot = () => `${isNotifyEnabled() ? 1 : 0}|${readIdList(dismissedIdsKey).join('\n')}`;
const serverSettings = () => '0|';
const notifySupport = () => canNotify();
const noSupport = () => false;
const noSubscribe = () => () => {};

export interface AlertsPanelProps {
  plan: Plan;
  /** The base projection of the main account from its balance date over the coming twelve months. */
  projection: Projection;
  /** The later of today and the main account's balance date. */
  anchor: PlanDate;
}

/** Absent when nothing is to be shown and notifications are of no use for the plan. */
export function AlertsPanel({ plan, projection, anchor }: AlertsPanelProps) {
  const alerts = useMemo(() => panelAlerts(plan, projection, anchor), [plan, projection, anchor]);
  const settings = useSyncExternalStore(subscribeNotifySettings, settingsSnapshot, serverSettings);
  const possible = useSyncExternalStore(noSubscribe, notifySupport, noSupport);
  const enabled = settings.startsWith('1');
  const dismissedText = settings.slice(2);
  const visible = useMemo(() => {
    const dismissed = new Set(dismissedText.split('\n'));
    return alerts.filter((alert) => !dismissed.has(alert.id));
  }, [alerts, dismissedText]);
  const headingRef = useRef<HTMLHeadingElement>(null);

  useEffect(() => {
    void queueNotifications(alerts);
  }, [alerts, enabled]);

  const relevant = plan.events.length > 0 || plan.subscriptions.length > 0 || (plan.bankConnections ?? []).length > 0;
  if (visible.length === 0 && !(possible && relevant)) return null;

  const dismiss = (id: string) => {
    dismissAlert(id);
    // The row and its button go away: keep the keyboard in the panel.
    headingRef.current?.focus();
  };

  return (
    <section className="card alerts-panel" aria-labelledby="alerts-title" data-empty={visible.length === 0 || undefined}>
      <div className="alerts-head">
        <h2 id="alerts-title" ref={headingRef} tabIndex={-1}>
          {tr('Hinweise', 'Notices')} <span className="alerts-count">{visible.length}</span>
        </h2>
        {possible ? (
          <button type="button" className="button small ghost alerts-toggle" aria-pressed={enabled}
            onClick={() => void setNotifyEnabled(!enabled)}>
            {enabled ? <Bell size={15} aria-hidden /> : <BellOff size={15} aria-hidden />}
            {enabled ? tr('Benachrichtigungen an', 'Notifications on') : tr('Benachrichtigen', 'Notify me')}
          </button>
        ) : null}
      </div>
      {visible.length === 0 ? (
        <p className="alerts-empty">{tr('Alles im grünen Bereich: keine Hinweise für die nächsten 30 Tage.', 'All good: no notices for the next 30 days.')}</p>
      ) : (
        <PagedList items={visible} pageSize={10} className="alerts-list" row={(alert) => <AlertRow key={alert.id} alert={alert} onDismiss={dismiss} />} />
      )}
    </section>
  );
}
