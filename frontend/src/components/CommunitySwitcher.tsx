// The community shown under the logo: the sign-in side's switcher (one community: its
// name; several: the list to switch between).
export { CommunitySwitcher } from '../pages/auth/CommunitySwitcher';
