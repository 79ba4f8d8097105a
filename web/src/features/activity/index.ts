export { ActivityLog } from './ActivityLog';
export {
  activityBadge, activityCountLines, activityExportName, activityHead, activityIcon, changeValueText, groupActivityByDay, matchesActivity,
  defaultActivityFilters, type ActivityArea, type ActivityFilters, type ActivityOrigin, type ActivityPeriod,
} from './view';
