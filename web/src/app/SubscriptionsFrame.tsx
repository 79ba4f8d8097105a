'use client';
import { PageHeader } from '@/components/ui/forms';
import { usePlan } from '@/features/store';
import { navLabel } from '@/features/shell/routes';
import { CancellationDeadlines } from '@/features/subscriptions';
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';

/** The subscriptions route until its page exists: the heading and the cancellation deadlines due soon. */
export function SubscriptionsFrame() {
  const { plan } = usePlan();
  const today = todayBerlin();
  const asOf = plan.account.balanceAsOfDate > today ? plan.account.balanceAsOfDate : today;
  return (
    <div className="page-placeholder">
      <PageHeader title={navLabel('subscriptions')} text={tr('Deine laufenden Verträge, Beiträge und Abrechnungstermine.', 'Your running contracts, fees and billing dates.')} />
      <CancellationDeadlines subscriptions={plan.subscriptions} asOf={asOf} />
    </div>
  );
}
