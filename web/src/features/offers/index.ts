export {
  offerFields, contractFieldLabels, offerFrequencies, offerFrequencyLabels, emptyOfferForm, isOfferForm, validateOffer, offerProblem,
  offerSubscriptionId, offerToScenario, offerCost, maxOfferFieldLength, OfferError,
  type OfferField, type OfferForm, type Offer, type OfferCost, type OldContract, type PriceChange,
} from './model';
export {
  comparisonStorageKey, reviewedOfferKey, maxRows, durations, exampleComparison, parseComparison, readComparison, writeComparison,
  takeReviewedOffer, validComparisonStart, oldContractChoices, oldContractCost, rowResult, sessionStore, maxStartYear,
  type Comparison, type ComparisonRow, type Duration, type RowResult,
} from './compare';
export { KostenKompass } from './KostenKompass';
