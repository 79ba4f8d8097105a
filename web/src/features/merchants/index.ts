export { normalizeMerchantText } from './normalize';
export {
  merchantCatalogue, matchMerchant, merchantByKey, isOfficialManageUrl,
  type MerchantEntry, type MerchantKind, type MerchantPurpose,
} from './catalogue';
export { detectPaymentPlatform, billingPlatformLabels, purposeLabels, type PaymentPlatform, type BillingPlatformKey } from './platforms';
