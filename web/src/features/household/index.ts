export { HouseholdCard } from './HouseholdCard';
export {
  categoriesFromField, defaultHousehold, eventMonthlyCents, householdSchema, householdSplit, incomeFromField, legacyHouseholdKey,
  legacyStep, readHousehold, startingHousehold, withHousehold, type Household, type HouseholdSplit,
} from './household';
