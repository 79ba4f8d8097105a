'use client';
// The tasks that run beside every page. Each is a component that reads the plan store itself,
// owns its timers and stops them when the frame unmounts; it draws nothing, or a small pill.
import { useEffect, useState, type ComponentType } from 'react';
import type { Plan } from '@/lib/plan';
import { usePlan } from '@/features/store';
// Only the small switch module loads with the frame; the rules load on the first check.
import { isNotifyEnabled, queueNotifications } from '@/features/alerts/notify';
// The bank's run loads only when a connection is due.
import { BankAutoFetchPill, useBankAutoFetch } from '@/features/bank/BankAutoFetch';
import { NotificationTick } from './notificationTick';

function checkAlerts(plan: Plan): void {
  void import('@/features/alerts')
    .then(({ notificationAlerts, queueNotifications }) => queueNotifications(notificationAlerts(plan)))
    .catch(() => undefined);
}

/** Turns forecast and budget alerts into desktop or browser notifications while the app is open. */
function NotificationCheck() {
  const { plan, ready } = usePlan();
  const [tick] = useState(() => new NotificationTick({
    check: checkAlerts,
    enabled: isNotifyEnabled,
  }));

  useEffect(() => {
    tick.start();
    return () => tick.stop();
  }, [tick]);

  useEffect(() => {
    tick.planChanged(plan, ready);
  }, [tick, plan, ready]);

  return null;
}

/** Fetches one due bank connection once per start and shows the pill while its preview waits for the bank page. */
function BankAutoFetch() {
  const { plan, ready, update } = usePlan();
  useBankAutoFetch({ plan, ready, update, notify: queueNotifications });
  return <BankAutoFetchPill plan={plan} />;
}

/** Every background task of the frame, in mounting order. Further tasks are added to this list. */
const backgroundTasks: ComponentType[] = [NotificationCheck, BankAutoFetch];

export function BackgroundTasks() {
  return <>{backgroundTasks.map((Task, i) => <Task key={i} />)}</>;
}
