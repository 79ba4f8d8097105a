export { Settings } from './Settings';
export { currentAppVersion, settingsMessages } from './basis';
export { statementImportButtonId, type SettingsCardProps, type SettingsDialog, type SettingsPageApi } from './page';
export { settingsCards, type SettingsCardSlot } from './cards';
