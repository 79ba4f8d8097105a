export {
  aiDeviceId, aiDeviceStorageKey, aiGatewayStorageKey, defaultAiGatewayUrl, loadAiGatewayConfig, readAiGatewayConfig,
  readAiGatewayUrl, saveAiGatewayConfig, type AiGatewayConfig,
} from './config';
export {
  extractWithAiGateway, gatewayTimeouts, grantAiConsent, isAllowedGatewayUrl, probeAiGateway, testAiGateway,
  type AiConsent, type AiDocumentKind, type AiExtraction, type AiProviderId,
} from './gateway';
export { aiImageSize, jpegName, maxAiPdfBytes, prepareAiFile, type PreparedAiFile } from './prepare';
export { aiReceiptDraft, aiSubscriptionPrefill, parseAiAmount, type AiReceiptDraft, type AiSubscriptionPrefill } from './draft';
