export { LoyaltyCards, BarcodeSvg } from './LoyaltyCards';
export { barcodeFor, encodeCode128, encodeEan13, encodeEan8, isValidEan13, isValidEan8, type Barcode, type CardFormat } from './barcode';
export { cardsStorageKey, readCards, writeCards, type LoyaltyCard } from './cards';
