import { it } from 'vitest';
import { largePlan } from './store-scenario';
import { freshStorage } from '@/lib/store/testSupport';
import { savePlan, loadPlan } from '@/lib/store';
import { validatePlan } from '@/lib/store/validate';
import { sameStructure } from '@/lib/store/structure';
import { planJsonBytes } from '@/lib/store/planJson';

it('prof', async () => {
  const env = freshStorage();
  const plan = validatePlan(largePlan());
  await savePlan(() => plan);
  const t = (label: string, f: () => unknown) => { const s = performance.now(); const r = f(); console.log(label, (performance.now() - s).toFixed(1)); return r; };
  for (let k = 0; k < 3; k++) {
    const clone = t('structuredClone', () => structuredClone(plan));
    t('sameStructure', () => sameStructure(clone, plan));
    const next = { ...plan, events: plan.events.map((e, i) => (i === 0 ? { ...e, amountCents: 1000 + k } : e)) };
    t('validate', () => validatePlan(next));
    t('json', () => JSON.stringify(plan));
    t('jsonbytes', () => planJsonBytes(validatePlan(next)));
    const s = performance.now(); await savePlan(() => next); console.log('savePlan', (performance.now() - s).toFixed(1));
  }
  void env; void loadPlan;
});
