import { tr } from '@/lib/i18n';

export type Importance = 'essential' | 'important' | 'optional' | 'unsure';
export type Usage = 'daily' | 'weekly' | 'monthly' | 'rarely' | 'never';

// Read at the moment of use, so the tables follow the language.
export const importanceLabels: Readonly<Record<Importance, string>> = {
  get essential() { return tr('unverzichtbar', 'essential'); },
  get important() { return tr('wichtig', 'important'); },
  get optional() { return tr('verzichtbar', 'optional'); },
  get unsure() { return tr('unsicher', 'unsure'); },
};

export const usageLabels: Readonly<Record<Usage, string>> = {
  get daily() { return tr('täglich', 'daily'); },
  get weekly() { return tr('wöchentlich', 'weekly'); },
  get monthly() { return tr('monatlich', 'monthly'); },
  get rarely() { return tr('selten', 'rarely'); },
  get never() { return tr('nie', 'never'); },
};

export const statusLabels: Readonly<Record<'active' | 'paused' | 'cancelled', string>> = {
  get active() { return tr('Aktiv', 'Active'); },
  get paused() { return tr('Pausiert', 'Paused'); },
  get cancelled() { return tr('Gekündigt', 'Cancelled'); },
};
