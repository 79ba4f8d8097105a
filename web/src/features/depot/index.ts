export { DepotCard, formatQuotePrice, quoteStatusText, type DepotCardProps } from './DepotCard';
export {
  changedHoldings, defaultQuoteBase, fetchQuotes, isinPattern, isQuotable, priceOf, proposedValue, quoteBase, quoteSourceLabel,
  quoteValueCents, toQuoteNumber, type FetchQuotesOptions, type Quote, type QuoteFetch, type QuoteResult,
} from './quotes';
