export { LegalDialog, type LegalDialogProps } from './LegalDialog';
export { acceptTerms, hasAcceptedTerms, termsVersion, termsStorageKey } from './terms';
export { legalTabIds, legalTexts, legalTabLabel, legalTabTitle, type LegalTabId } from './texts';
