export { LoyaltyCards, BarcodeSvg } from './LoyaltyCards';
export { barcodeFor, encodeCode128, encodeEan13, isValidEan13, type Barcode, type CardFormat } from './barcode';
export { cardsStorageKey, readCards, writeCards, type LoyaltyCard } from './cards';
