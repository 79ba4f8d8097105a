export { AuthGate, useAuth, type AuthContextValue } from './AuthGate';
export { LoginPage } from './LoginPage';
export { PasswordField, StrengthMeter } from './LockScreen';
