// The settings page's cards, top to bottom. A card is placed by one line here; a card with a section
// link names its anchor, and the row of links at the top of the page follows this order.
import type { ComponentType } from 'react';
import { tr } from '@/lib/i18n';
import { BasicsGrid, PersonalDetailsCard, PrivacyCard, ProfileCard } from './BasicsCards';
import { DataManagementCard } from './DataCard';
import { RestorePointsCard } from '@/features/backup';
import { SecurityCard } from '@/features/security';
import { CloudSyncCard } from '@/features/cloud';
import { UpdateSettingsCard } from '@/features/updates';
import { HouseholdCard } from '@/features/household';
import { RulesEditorCard } from '@/features/categories/RulesEditorCard';
import { AccountsSettingsSection } from '@/features/accounts';
import { ReportExportCard, TaxExportCard } from '@/features/reports';
import { currentAppVersion } from './basis';
import { AppearanceCard, LanguageCard } from './LookCards';
import { WorkspaceCard } from './WorkspaceCard';
import { AiServiceCard } from './AiServiceCard';
import type { SettingsCardProps } from './page';

/** A link label read in the current language. */
export const sectionLabel = (german: string, english: string) => () => tr(german, english);

export interface SettingsCardSlot {
  key: string;
  Card: ComponentType<SettingsCardProps>;
  /** A section link at the top of the page to the card's anchor id. */
  link?: { anchor: string; label: () => string };
}

export const settingsCards: readonly SettingsCardSlot[] = [
  { key: 'profile', Card: ProfileCard },
  { key: 'basics', Card: BasicsGrid },
  { key: 'personal', Card: PersonalDetailsCard },
  { key: 'accounts', Card: AccountsSettingsSection },
  { key: 'language', Card: LanguageCard },
  { key: 'appearance', Card: AppearanceCard },
  { key: 'workspace', Card: WorkspaceCard },
  { key: 'rules', Card: RulesEditorCard, link: { anchor: 'regeln', label: sectionLabel('Kategorien', 'Categories') } },
  { key: 'household', Card: HouseholdCard, link: { anchor: 'haushalt', label: sectionLabel('Haushalt', 'Household') } },
  { key: 'ai', Card: AiServiceCard, link: { anchor: 'ki', label: sectionLabel('Belege scannen', 'Scan receipts') } },
  { key: 'data', Card: DataManagementCard },
  { key: 'report-export', Card: ReportExportCard },
  { key: 'tax-export', Card: TaxExportCard },
  { key: 'restore', Card: RestorePointsCard },
  {
    key: 'security',
    Card: () => <SecurityCard appVersion={currentAppVersion} />,
    link: { anchor: 'sicherheit', label: sectionLabel('Sicherheit', 'Security') },
  },
  {
    key: 'cloud',
    Card: () => <CloudSyncCard appVersion={currentAppVersion} />,
    link: { anchor: 'cloud-sync', label: sectionLabel('Geräte', 'Devices') },
  },
  { key: 'updates', Card: UpdateSettingsCard },
  // statement, multi-file and broker import wizards (while open)
  { key: 'privacy', Card: PrivacyCard },
];

/** The section links in card order. */
export const sectionLinks = (): { anchor: string; label: string }[] =>
  settingsCards.flatMap((slot) => (slot.link ? [{ anchor: slot.link.anchor, label: slot.link.label() }] : []));
