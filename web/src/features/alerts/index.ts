export {
  balanceWindowDays, buildForecastAlerts, minPriceRiseCents, priceLookbackDays, relativeDay, shortWindowDays,
  type Alert, type AlertSeverity,
} from './rules';
export { alertAnchor, alertProjection, notificationAlerts, panelAlerts } from './anchor';
export {
  canNotify, dismissAlert, dismissedAlertIds, dismissedIdsKey, idListLimit, isNotifyEnabled, notifiedIdsKey, notifySettingKey,
  queueNotifications, readIdList, setNotifyEnabled, subscribeNotifySettings, writeIdList,
} from './notify';
export { AlertRow, AlertsPanel, type AlertRowProps, type AlertsPanelProps } from './AlertsPanel';
