// The hand-over of a cancellation to the what-if simulator of the future page.
import type { PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { createScenario, type Scenario, type Subscription } from '@/lib/plan';
import { handOverScenario } from '@/features/future';
import { cancelChange } from './terms';

/** The scenario "<service> kündigen" with the one cancellation from the date on. */
export function cancellationScenario(subscription: Pick<Subscription, 'id' | 'serviceName'>, effectiveDate: PlanDate): Scenario {
  return createScenario(subscription.serviceName + tr(' kündigen', ' cancel'), [cancelChange(subscription, effectiveDate)]);
}

/** Writes the scenario for the future page (a storage failure is ignored) and opens it. */
export function simulateCancellation(navigate: (path: string) => void, subscription: Pick<Subscription, 'id' | 'serviceName'>, effectiveDate: PlanDate): void {
  handOverScenario(navigate, cancellationScenario(subscription, effectiveDate));
}
