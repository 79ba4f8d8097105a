export {
  incomeFrequencyLabel, incomeFrequencyLabels, lifeSituationLabel, lifeSituationOptions, priorityLabel, priorityOptions,
} from './profileOptions';
